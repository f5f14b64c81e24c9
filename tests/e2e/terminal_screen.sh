#!/usr/bin/env bash
# The whole program on a real 80x25 terminal under tmux: the banner on row 1, the
# double-framed main window on rows 2 to 24 in its colours (yellow on cyan), the approval
# popup below the package's lines with its answer field and keys, the summary popup, the
# screen the exit procedure leaves behind and the terminal's modes restored;
# and Ctrl-C ending the program through the exit procedure with exit code 255.
# Usage: bash terminal_screen.sh <path-to-kem> <source-dir>
set -u
export LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_require tmux
e2e_init "$1" terminal
source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_pane.bash"

new_tree() {
    new_veldrak_tree GB
    write_ini "$SCRATCH/C/VELDRAK/KEM.INI" "${PLAIN_INI[@]}"
    rm -f "$SCRATCH/exitcode" "$SCRATCH/stty-before" "$SCRATCH/stty-after"
}

# Starts the program in a fresh 80x25 terminal; the shell records the terminal's modes
# before and after, and the exit code, then idles so that the screen stays as it was left.
# Each run has a server of its own.
start() {
    new_pane 80 25 \
        "cd '$SCRATCH/C/VELDRAK' && stty -a >'$SCRATCH/stty-before';
         DOS_DRIVE_C='$SCRATCH/C' '$KEM'; echo \$? >'$SCRATCH/exitcode.tmp';
         stty -a >'$SCRATCH/stty-after'; mv '$SCRATCH/exitcode.tmp' '$SCRATCH/exitcode';
         sleep 120"
}

TOP="╔$(repeat ═ 78)╗"
BOTTOM="╚$(repeat ═ 78)╝"

# The main window framed double from row 2 to row 24, its inside in between.
check_main_window() {
    local where=$1 y line
    [[ $(row 1) == "$BANNER" ]] || fail "$where: row 1 is '$(row 1)'"
    [[ $(row 2) == "$TOP" ]] || fail "$where: row 2 is '$(row 2)'"
    [[ $(row 24) == "$BOTTOM" ]] || fail "$where: row 24 is '$(row 24)'"
    for y in $(seq 3 23); do
        line=$(row "$y")
        [[ ${#line} -eq 80 && $line == ║*║ ]] || fail "$where: row $y is '$line'"
    done
    # Yellow (bright 3) on cyan for the frame, light grey on black for the banner.
    colours | sed -n 2p | grep -qF $'\e[93m\e[46m╔' || fail "$where: frame colours: $(colours | sed -n 2p | cat -v | cut -c1-40)"
    colours | sed -n 1p | grep -qF $'\e[37m\e[40mKEM' || fail "$where: banner colours: $(colours | sed -n 1p | cat -v | cut -c1-40)"
}

# The approval popup: columns 11 to 70, the five rows below the cursor (the comment's
# last line is row 12), light grey on blue, the answer field black on light grey showing
# the default Y; N and then Y show in it, and only Enter ends the question.
approval_row() { local line; line=$(row "$1"); echo "${line:10:60}"; }
new_tree
start
wait_for 'Message  1002' && {
    [[ $(approval_row 13) == "╔$(repeat ═ 58)╗" ]] || fail "approval: top row '$(row 13)'"
    [[ $(approval_row 17) == "╚$(repeat ═ 58)╝" ]] || fail "approval: bottom row '$(row 17)'"
    [[ $(row 12) == "│$(repeat ' ' 78)│" ]] || fail "approval: row 12 is '$(row 12)'"
    colours | sed -n 13p | grep -qF $'\e[37m\e[44m╔' || fail "approval: not light grey on blue"
    colours | sed -n 16p | grep -qF $'\e[30m\e[47m Y \e[37m\e[44m' ||
        fail "approval: answer field $(colours | sed -n 16p | cat -v)"
    keys n Escape
    sleep 0.3
    row 16 | grep -qF ' N  ' || fail "approval: N not shown: '$(row 16)'"
    keys y
    sleep 0.3
    row 16 | grep -qF ' Y  ' || fail "approval: Y not shown: '$(row 16)'"
    keys Enter
}

# The package installed: the summary popup over the main window, a key, the normal end.
wait_for 'Message  2005' && {
    [[ $(row 2) == "┌$(repeat ─ 78)┐" ]] || fail "popup: main window not single-framed: '$(row 2)'"
    screen | grep -qF "║                          Message  2001                           ║" ||
        fail "popup: no centred summary line"
    [[ -s "$SCRATCH/C/VELDRAK/GB/A.TXT" ]] || fail "approval: the package was not installed"
    colours | grep -qF $'\e[37m\e[44m║                          Message  2001' ||
        fail "popup: not light grey on blue"
    keys x
}
code=$(wait_exit)
[[ $code == 0 ]] || fail "normal: exit code $code, expected 0"
check_main_window "after the end"
[[ -z $(row 25) ]] || fail "after the end: bottom row is '$(row 25)'"
screen | grep -qF 'Message  1001' && fail "after the end: exit messages shown"
cmp -s "$SCRATCH/stty-before" "$SCRATCH/stty-after" || fail "terminal modes not restored"

# break_at_summary <name> <key>: the key sent while the summary waits is a break; as
# everything is committed by then, it ends the wait as any key does: the normal end with exit
# code 0, the package installed, no error and no exit messages, the terminal modes restored.
break_at_summary() {
    local name=$1 key=$2 code
    new_tree
    start
    wait_for 'Message  1002' && keys Enter
    wait_for 'Message  2005' && keys "$key"
    code=$(wait_exit)
    [[ $code == 0 ]] || fail "$name: exit code $code, expected 0"
    screen | grep -qF 'RTE 255' && fail "$name: reported as a run-time error"
    screen | grep -qF 'Message  1001' && fail "$name: exit messages shown"
    [[ -s "$SCRATCH/C/VELDRAK/GB/A.TXT" ]] || fail "$name: the package is not installed"
    cmp -s "$SCRATCH/stty-before" "$SCRATCH/stty-after" || fail "$name: terminal modes not restored"
}

# Ctrl-C while the summary waits.
break_at_summary break C-c

# Ctrl-\ while the summary waits: a break as Ctrl-C is, not the end of the process.
break_at_summary quit 'C-\'

# Ctrl-Z while the summary waits, the program a job of a shell with job control: stopped
# with the terminal's own modes; brought back with fg, raw mode again and the whole screen
# drawn anew.
new_tree
new_pane 80 25 \
    "bash -c 'set -m; cd \"$SCRATCH/C/VELDRAK\"; stty -a >\"$SCRATCH/stty-before\";
     DOS_DRIVE_C=\"$SCRATCH/C\" \"$KEM\"; code=\$?;
     if [ \$code = 148 ]; then
         stty -a >\"$SCRATCH/stty-stopped\"; touch \"$SCRATCH/stopped\";
         while [ ! -e \"$SCRATCH/go\" ]; do sleep 0.1; done; fg; code=\$?;
     fi;
     stty -a >\"$SCRATCH/stty-after\"; echo \$code >\"$SCRATCH/exitcode\"; sleep 120'"
wait_for 'Message  1002' && keys Enter
wait_for 'Message  2005' && {
    keys C-z
    for _ in $(seq 100); do
        [[ -e "$SCRATCH/stopped" ]] && break
        sleep 0.1
    done
    [[ -e "$SCRATCH/stopped" ]] || fail "stop: the program did not stop"
    cmp -s "$SCRATCH/stty-before" "$SCRATCH/stty-stopped" || fail "stop: terminal left raw"
    tty=$(tmux -S "$SOCKET" display -p -t kem '#{pane_tty}')
    printf '\033[0m\033[H\033[2J' >"$tty" # what another program may leave meanwhile
    touch "$SCRATCH/go"
    wait_for 'Message  2005' && {
        [[ $(row 1) == "$BANNER" ]] || fail "continue: row 1 is '$(row 1)'"
        [[ $(row 2) == "┌$(repeat ─ 78)┐" ]] || fail "continue: row 2 is '$(row 2)'"
    }
    stty -a <"$tty" | grep -qE '(^| )-icanon( |$)' || fail "continue: not in raw mode again"
    keys x
}
code=$(wait_exit)
[[ $code == 0 ]] || fail "continue: exit code $code, expected 0"
cmp -s "$SCRATCH/stty-before" "$SCRATCH/stty-after" || fail "continue: terminal modes not restored"
rm -f "$SCRATCH/stopped" "$SCRATCH/go" "$SCRATCH/stty-stopped"

e2e_finish terminal
