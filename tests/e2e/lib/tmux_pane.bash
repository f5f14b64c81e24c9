# The program in a tmux pane (sourced after common.bash): one tmux server per run, in the
# scratch directory, and what the pane shows. SOCKET names the server of the current run.
SOCKET=""
runs=0
stop_server() {
    [[ -n $SOCKET ]] && tmux -S "$SOCKET" kill-server 2>/dev/null
    SOCKET=""
}
e2e_before_exit() { stop_server; }

# new_pane <columns> <rows> <command>: a fresh server whose one pane, of that size, runs
# the shell command.
new_pane() {
    stop_server
    runs=$((runs + 1))
    SOCKET="$SCRATCH/tmux-$runs" # in the scratch directory, removed with it
    tmux -u -S "$SOCKET" -f /dev/null new-session -d -s kem -x "$1" -y "$2" "$3"
}

# resize_pane <columns> <rows>: the terminal of the pane made that size (a SIGWINCH).
resize_pane() { tmux -S "$SOCKET" resize-window -t kem -x "$1" -y "$2"; }

screen() { tmux -S "$SOCKET" capture-pane -p -t kem; }
colours() { tmux -S "$SOCKET" capture-pane -p -e -t kem; }
row() { screen | sed -n "${1}p"; }
keys() { tmux -S "$SOCKET" send-keys -t kem "$@"; }

# wait_for <text>: until the screen shows it (10 seconds at most).
wait_for() {
    for _ in $(seq 100); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "screen never showed '$1'"
    screen
    return 1
}

# wait_exit: the exit code the pane's command wrote to $SCRATCH/exitcode, or "timeout".
wait_exit() {
    for _ in $(seq 100); do
        [[ -e "$SCRATCH/exitcode" ]] && { cat "$SCRATCH/exitcode"; return; }
        sleep 0.1
    done
    echo timeout
}

repeat() { printf "%$2s" '' | sed "s/ /$1/g"; }
