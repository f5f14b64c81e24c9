#!/usr/bin/env bash
# The whole program under tmux on terminals of other sizes and kinds: one of 80x24 gets the
# transcript and a line on standard error saying why, with the answer field's changes in
# words; one that shrinks while a question waits is drawn anew to its rows (the main
# window to its new bottom, the popups on it legible), or, below 80x25, is told so on
# standard error and gets the transcript from then on; NO_COLOR draws without colours
# (the answer field in reverse video); TERM=dumb gets the transcript.
# Usage: bash terminal_size.sh <path-to-kem> <source-dir>
set -u
export LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_require tmux
e2e_init "$1" terminal-size
source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_pane.bash"

QUESTION='Message  1002 Test package A, Message     1 1.0Message     0    '
TOO_SMALL='the screen needs at least 80x25: it is written as a plain transcript'

# start <columns> <rows> [environment...]: the program in a fresh terminal of that size,
# with the variables given; its standard error in $SCRATCH/stderr, its exit code in
# $SCRATCH/exitcode, and then the pane idles so that the screen stays as it was left.
start() {
    local cols=$1 rows=$2
    shift 2
    new_veldrak_tree GB
    write_ini "$SCRATCH/C/VELDRAK/KEM.INI" "${PLAIN_INI[@]}"
    rm -f "$SCRATCH/exitcode" "$SCRATCH/stderr"
    new_pane "$cols" "$rows" \
        "cd '$SCRATCH/C/VELDRAK' && env $* DOS_DRIVE_C='$SCRATCH/C' '$KEM' 2>'$SCRATCH/stderr';
         echo \$? >'$SCRATCH/exitcode.tmp'; mv '$SCRATCH/exitcode.tmp' '$SCRATCH/exitcode';
         sleep 120"
}

# finish <name> <installed: yes|no>: the summary's key, exit code 0, and the package
# installed or not.
finish() {
    local code
    keys x
    code=$(wait_exit)
    [[ $code == 0 ]] || fail "$1: exit code $code, expected 0"
    if [[ $2 == yes ]]; then
        [[ -s "$SCRATCH/C/VELDRAK/GB/A.TXT" ]] || fail "$1: the package was not installed"
    else
        [[ -e "$SCRATCH/C/VELDRAK/GB/A.TXT" ]] && fail "$1: the package was installed"
    fi
}

# plain_line <name> <text>: the pane shows the text as a line of its own, as the
# transcript writes it (no frame around it).
plain_line() { screen | grep -qxF -- "$2" || fail "$1: no line '$2' in: $(screen)"; }

# 80x24: the transcript, said on standard error; N and then Enter decline, and the
# transcript shows the answer changed.
start 80 24
wait_for "$QUESTION" && {
    [[ $(cat "$SCRATCH/stderr") == "KEM: the terminal has 80x24 characters, $TOO_SMALL" ]] ||
        fail "80x24: standard error is '$(cat "$SCRATCH/stderr")'"
    plain_line 80x24 "$BANNER"
    keys n
    wait_for "$QUESTION Y -> N" && plain_line 80x24 "$QUESTION Y -> N"
    keys Enter
}
wait_for 'Message  2005' && {
    plain_line "80x24 summary" '                          Message  2000'
    screen | grep -qF '║' && fail "80x24: a frame was drawn"
    finish 80x24 no
}

# 80x30 shrinking to 80x26 while the question waits: the screen drawn anew on 26 rows,
# from the windows' lines; the popup and then the summary legible on it.
start 80 30
wait_for 'Message  1002' && {
    resize_pane 80 26
    for _ in $(seq 50); do [[ $(row 25) == └* ]] && break; sleep 0.1; done
    [[ $(row 1) == "$BANNER" ]] || fail "shrunk: row 1 is '$(row 1)'"
    [[ $(row 2) == "┌$(repeat ─ 78)┐" ]] || fail "shrunk: row 2 is '$(row 2)'"
    [[ $(row 25) == "└$(repeat ─ 78)┘" ]] || fail "shrunk: row 25 is '$(row 25)'"
    screen | grep -qF "│ Test package A" || fail "shrunk: main window lines not redrawn: $(screen)"
    screen | grep -qF "║Message  1002 Test package A, Message     1 1.0Message    ║" ||
        fail "shrunk: the question not redrawn: $(screen)"
    keys Enter
}
wait_for 'Message  2005' && {
    [[ $(row 25) == "└$(repeat ─ 78)┘" ]] || fail "shrunk summary: row 25 is '$(row 25)'"
    screen | grep -qF "║                          Message  2001                           ║" ||
        fail "shrunk summary: no centred summary line: $(screen)"
    [[ -s "$SCRATCH/stderr" ]] && fail "shrunk: standard error is '$(cat "$SCRATCH/stderr")'"
    finish shrunk yes
}

# 80x25 shrinking to 70x20 while the question waits: told on standard error, and the
# transcript from then on.
start 80 25
wait_for 'Message  1002' && {
    resize_pane 70 20
    for _ in $(seq 50); do [[ -s "$SCRATCH/stderr" ]] && break; sleep 0.1; done
    [[ $(cat "$SCRATCH/stderr") == "KEM: the terminal shrank to 70x20 characters, $TOO_SMALL" ]] ||
        fail "too small: standard error is '$(cat "$SCRATCH/stderr")'"
    keys Enter
}
wait_for 'Message  2005' && {
    plain_line "too small" '                          Message  2001'
    plain_line "too small" '                          Message  2005'
    finish "too small" yes
}

# NO_COLOR: the frames and texts without colours, the answer field in reverse video.
start 80 25 NO_COLOR=1
wait_for 'Message  1002' && {
    [[ $(row 2) == "┌$(repeat ─ 78)┐" ]] || fail "no colour: row 2 is '$(row 2)'"
    colours | grep -qE $'\e\\[[0-9;]*(3[0-7]|4[0-7]|9[0-7]|10[0-7])m' &&
        fail "no colour: colours drawn: $(colours | grep -m1 -E $'\e\\[[0-9;]*[349]' | cat -v)"
    colours | grep -qF $'\e[7m Y ' || fail "no colour: answer field not reversed: $(colours | grep -F ' Y ' | cat -v)"
    keys Enter
}
wait_for 'Message  2005' && finish "no colour" yes

# TERM=dumb: the transcript, and nothing on standard error.
start 80 25 TERM=dumb
wait_for "$QUESTION" && {
    plain_line dumb "$QUESTION Y"
    [[ -s "$SCRATCH/stderr" ]] && fail "dumb: standard error is '$(cat "$SCRATCH/stderr")'"
    keys Enter
}
wait_for 'Message  2005' && finish dumb yes

e2e_finish "terminal size"
