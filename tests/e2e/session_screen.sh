#!/usr/bin/env bash
# The whole session of session.sh on a real 80x25 terminal under tmux, answered by keys:
# the whole screen at each of the four questions, at the summary and after the end
# (compared with fixtures/session/screens.txt); the approval popup's place (below the
# cursor's line, at row 20 the last place that fits, at row 3 when none does), frame and
# colours with its answer field following the keys; the main window single-framed under a
# popup and redrawn from its lines after it; the summary popup and its colours. The log,
# the record and the tree afterwards are those of the transcript run.
# Usage: bash session_screen.sh <path-to-kem> <source-dir>
set -u
export LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_require tmux
e2e_init "$1" session-screen
source "$(dirname "${BASH_SOURCE[0]}")/lib/session_tree.bash"
SOCKET="$SCRATCH/tmux" # in the scratch directory, removed with it
e2e_before_exit() { tmux -S "$SOCKET" kill-server 2>/dev/null; }

screen() { tmux -S "$SOCKET" capture-pane -p -t kem; }
colours() { tmux -S "$SOCKET" capture-pane -p -e -t kem; }
keys() { tmux -S "$SOCKET" send-keys -t kem "$@"; }
repeat() { printf "%$2s" '' | sed "s/ /$1/g"; }

# settled <text>: until the screen shows the text and stays the same for a moment (10
# seconds at most, and no longer once the program has ended); the screen in
# $SCRATCH/screen, with its colours in $SCRATCH/colours.
settled() {
    local previous='' ended=''
    for _ in $(seq 200); do
        screen >"$SCRATCH/screen"
        if grep -qF -- "$1" "$SCRATCH/screen" && [[ $(cat "$SCRATCH/screen") == "$previous" ]]; then
            colours >"$SCRATCH/colours"
            return 0
        fi
        [[ -n $ended ]] && break
        [[ -e "$SCRATCH/exitcode" ]] && ended=yes
        previous=$(cat "$SCRATCH/screen")
        sleep 0.05
    done
    fail "screen never showed '$1'"
    cat "$SCRATCH/screen"
    return 1
}
row() { sed -n "${1}p" "$SCRATCH/screen"; }
colour_row() { sed -n "${1}p" "$SCRATCH/colours"; }

# record_screen <title>: the settled screen appended to $SCRATCH/screens under the title.
record_screen() { { echo "== $1"; cat "$SCRATCH/screen"; } >>"$SCRATCH/screens"; }

# The banner on row 1 in light grey on black, the main window from row 2 to row 24 in
# yellow on cyan, framed double when active and single under a popup.
check_main_window() {
    local where=$1 frame=$2
    local top bottom
    if [[ $frame == double ]]; then
        top="╔$(repeat ═ 78)╗" bottom="╚$(repeat ═ 78)╝"
    else
        top="┌$(repeat ─ 78)┐" bottom="└$(repeat ─ 78)┘"
    fi
    [[ $(row 1) == "$BANNER" ]] || fail "$where: row 1 is '$(row 1)'"
    colour_row 1 | grep -qF $'\e[37m\e[40mKEM' || fail "$where: banner colours $(colour_row 1 | cat -v)"
    [[ $(row 2) == "$top" ]] || fail "$where: row 2 is '$(row 2)'"
    colour_row 2 | grep -qF $'\e[93m\e[46m'"${top:0:1}" || fail "$where: frame colours $(colour_row 2 | cut -c1-30 | cat -v)"
    [[ $(row 24) == "$bottom" || ${3:-} == covered ]] || fail "$where: row 24 is '$(row 24)'"
    [[ -z $(row 25) ]] || fail "$where: row 25 is '$(row 25)'"
}

# check_popup <where> <top> <left> <right> <inside rows...>: a popup framed double on rows
# top to top + 4 and the columns given, light grey on blue, the main window's frame on both
# sides; inside the frame the three rows given (an empty one blank).
check_popup() {
    local where=$1 top=$2 left=$3 right=$4
    shift 4
    local width=$((right - left + 1)) y line inside expected
    local rows=("╔$(repeat ═ $((width - 2)))╗")
    for inside in "$@"; do rows+=("║$(printf "%-$((width - 2))s" "$inside")║"); done
    rows+=("╚$(repeat ═ $((width - 2)))╝")
    for y in $(seq "$top" $((top + 4))); do
        line=$(row "$y")
        inside=${line:$((left - 1)):width}
        expected=${rows[$((y - top))]}
        [[ $inside == "$expected" ]] || fail "$where: popup row $y is '$inside'"
        colour_row "$y" | grep -qF $'\e[37m\e[44m'"${expected:0:1}" ||
            fail "$where: popup row $y not light grey on blue: $(colour_row "$y" | cat -v)"
        if [[ $y -lt 24 ]]; then
            [[ ${line:0:1} == │ && ${line:79:1} == │ ]] || fail "$where: main window's sides on row $y: '$line'"
        fi
    done
}

# question <name> <top> <question text, centred> <keys...>: the approval popup on columns 11
# to 70 at the row given, the answer field black on light grey showing the default Y and
# then each answer key; the keys sent, the last of them Enter.
question() {
    local name=$1 top=$2 text=$3
    shift 3
    settled "$text Y " || return # the answer field is drawn last
    record_screen "question of $name"
    check_main_window "question $name" single "$([[ $top -gt 19 ]] && echo covered)"
    check_popup "question $name" "$top" 11 70 '' "$text Y " ''
    colour_row $((top + 2)) | grep -qF $'\e[30m\e[47m Y \e[37m\e[44m' ||
        fail "question $name: answer field $(colour_row $((top + 2)) | cat -v)"
    local key
    for key in "$@"; do
        keys "$key"
        [[ $key == Enter ]] && break
        settled "$text ${key^^} " || return
        [[ $(row $((top + 2))) == *"║$text ${key^^} "* ]] || fail "question $name: after $key: '$(row $((top + 2)))'"
    done
}

new_session_tree
tmux -u -S "$SOCKET" -f /dev/null new-session -d -s kem -x 80 -y 25 \
    "cd '$VELDRAK' && DOS_DRIVE_C='$SCRATCH/C' '$KEM' 2>'$SCRATCH/stderr';
     echo \$? >'$SCRATCH/exitcode.tmp'; mv '$SCRATCH/exitcode.tmp' '$SCRATCH/exitcode'; sleep 120"
: >"$SCRATCH/screens"

# Below the cursor's line, which is the comment's empty line after the header lines.
question Letters 12 'Message  1002 Letters, Message     1 2.1Message     0 ' n y Enter
# Row 20 is the last row where a popup of five rows fits; it covers the main window's
# bottom frame.
question Declined 20 '         Message  1002 DeclinedMessage     0 ' n Enter
# The cursor below row 20: at row 3, over the main window's first lines.
question 'Already there' 3 '       Message  1002 Already thereMessage     0 ' Enter
question Failing 3 '          Message  1002 FailingMessage     0 ' Enter

# The summary on columns 7 to 74 at row 3 (the cursor on row 23), its three lines centred
# in light grey on blue; a key ends it.
if settled 'Message  2005'; then
    record_screen summary
    check_main_window summary single
    check_popup summary 3 7 74 "$(printf '%26s' '')Message  2001" "$(printf '%26s' '')Message  2004" \
        "$(printf '%26s' '')Message  2005"
    keys x
fi

code=timeout
for _ in $(seq 100); do
    [[ -e "$SCRATCH/exitcode" ]] && { code=$(cat "$SCRATCH/exitcode"); break; }
    sleep 0.1
done
[[ $code == 0 ]] || fail "exit code $code, expected 0"
[[ -s "$SCRATCH/stderr" ]] && fail "standard error: $(cat "$SCRATCH/stderr")"
# After the end the main window is active again, drawn from its lines, without the
# exit procedure's messages.
if settled 'DAMAGED.LZH'; then
    record_screen 'after the end'
    check_main_window 'after the end' double
    grep -qF 'Message  1001' "$SCRATCH/screen" && fail "after the end: exit messages shown"
fi

compare screens screens.txt "$SCRATCH/screens"
compare_results

e2e_finish "session screen"
