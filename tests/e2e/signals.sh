#!/usr/bin/env bash
# Breaks sent to the whole program as a process in transcript mode: every break signal, at
# any moment from the first instant the program can take it to its end, gives run-time
# error 255 (through the exit procedure) or the normal exit code, never the signal's own end.
# Usage: bash signals.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" signals
# Job control: background programs get the signals' own dispositions, not SIGINT and
# SIGQUIT ignored.
set -m

# Whether the program (not the shell that starts it) has a handler for the signal: its bit
# in SigCgt of /proc.
catches() {
    local pid=$1 number=$2 mask
    [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "$KEM" ]] || return 1
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || return 1
    [[ -n $mask ]] && (((16#$mask >> (number - 1)) & 1))
}

# start <input command>: the program on a fresh tree, its standard input from the command;
# returns once the program takes SIGINT (or has ended). PID is the program's.
start() {
    new_veldrak_tree GB
    write_ini "$SCRATCH/C/VELDRAK/KEM.INI" "${PLAIN_INI[@]}"
    cd "$SCRATCH/C/VELDRAK" || return
    DOS_DRIVE_C="$SCRATCH/C" "$KEM" < <($1) >"$SCRATCH/out" 2>&1 &
    PID=$!
    cd - >/dev/null || return
    for _ in $(seq 5000); do
        catches "$PID" 2 && return
        kill -0 "$PID" 2>/dev/null || return
    done
}

# check <name> <exit code> <allowed codes...>
check() {
    local name=$1 rc=$2 code
    shift 2
    for code in "$@"; do
        [[ $rc -eq $code ]] || continue
        [[ $rc -eq 255 ]] && ! grep -qF 'ERROR - RTE 255' "$SCRATCH/out" &&
            fail "$name: 255 without its report"
        return
    done
    fail "$name: exit code $rc, expected one of $*"
}

no_input() { :; }
waiting_input() { sleep 1; }

for signal in INT TERM HUP QUIT; do
    # At the very start, while the program waits for a key later on: a break.
    start waiting_input
    kill -"$signal" "$PID"
    wait "$PID"
    check "$signal at the start" $? 255
    # At any moment of a run that never waits: a break or the normal end.
    for delay in 0 1 2 5 10 20 50 100 200; do
        start no_input
        sleep "0.$(printf '%04d' "$delay")"
        kill -"$signal" "$PID" 2>/dev/null
        wait "$PID"
        check "$signal after ${delay}00 us" $? 0 255
    done
done

e2e_finish signals
