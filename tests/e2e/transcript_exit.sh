#!/usr/bin/env bash
# The whole program as a process in transcript mode (standard output a pipe): the banner,
# the command line's error lines, the exit procedure's messages and the exit codes.
# Usage: bash transcript_exit.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" transcript

# Drive C: holding C:\VELDRAK with VELDRAK.EXE, the language directory GB, the package
# directory PKG and a tool configuration naming one package.
new_tree() {
    new_veldrak_tree GB
    write_ini "$SCRATCH/C/VELDRAK/KEM.INI" "${PLAIN_INI[@]}"
}

# run <name> <expected exit code> <stdin text> [parameters...]: transcript in $SCRATCH/out
run() {
    local name=$1 code=$2 input=$3
    shift 3
    new_tree
    (cd "$SCRATCH/C/VELDRAK" && printf '%s' "$input" |
        DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$KEM" "$@" >"$SCRATCH/out" 2>"$SCRATCH/err")
    local rc=$?
    [[ $rc -eq $code ]] || fail "$name: exit code $rc, expected $code"
}

# expect_transcript <name> <expected text>: the whole transcript, compared exactly.
expect_transcript() {
    expect "$2"
    same_transcript "$1" "$SCRATCH/expected" "$SCRATCH/out"
}

# An illegal switch value: the error line, exit code 2, then the messages and the wait.
run illegal 2 "" LOG=YES
expect_transcript illegal "$BANNER
ERROR - Illegal commandline value : LOG=YES
$EXIT_MESSAGES"

# Every parameter is read: one line per illegal value; names of no switch are ignored,
# each with its warning.
run several 2 "" Trace=maybe VERBOSE=1 DEBUG = ON log=
expect_transcript several "$BANNER
ERROR - Illegal commandline value : Trace=maybe
WARNING - Unknown parameter ignored: VERBOSE=1
WARNING - Unknown parameter ignored: =
WARNING - Unknown parameter ignored: ON
$EXIT_MESSAGES"
run spaces 2 "" Trace=maybe "LOG= " debug=on
expect_transcript spaces "$BANNER
ERROR - Illegal commandline value : Trace=maybe
ERROR - Illegal commandline value : LOG= 
$EXIT_MESSAGES"

# The wait for Enter reads one line: typed text is echoed, the rest of the input stays.
run wait 2 $'typed\rmore\r' LOG=YES
expect_transcript wait "$BANNER
ERROR - Illegal commandline value : LOG=YES
The installation did not complete.
Press Enter to return to DOS. typed"

# A normal run: banner first, the summary (the package installed, every question taking
# its default answer), an empty line at the end and no wait.
run normal 0 ""
[[ $(head -n 1 "$SCRATCH/out") == "$BANNER" ]] || fail "normal: first line $(head -n 1 "$SCRATCH/out")"
grep -q '^ *Message  2001 $' "$SCRATCH/out" || fail "normal: no summary line"
grep -q '^ *Message  2005 $' "$SCRATCH/out" || fail "normal: no last summary line"
[[ -z $(tail -n 1 "$SCRATCH/out") ]] || fail "normal: last line not empty"
grep -q 'Message  1001' "$SCRATCH/out" && fail "normal: exit messages shown"
[[ -s "$SCRATCH/err" ]] && fail "normal: standard error: $(cat "$SCRATCH/err")"

# A start directory outside every mapped drive: a message on standard error, exit code 2,
# nothing on standard output.
mkdir -p "$SCRATCH/elsewhere" "$SCRATCH/mapped"
(cd "$SCRATCH/elsewhere" && DOS_DRIVE_C="$SCRATCH/mapped" timeout 20 "$KEM" \
    </dev/null >"$SCRATCH/out" 2>"$SCRATCH/err")
rc=$?
[[ $rc -eq 2 ]] || fail "outside: exit code $rc, expected 2"
[[ -s "$SCRATCH/out" ]] && fail "outside: standard output not empty"
[[ -s "$SCRATCH/err" ]] || fail "outside: no message on standard error"

e2e_finish transcript
