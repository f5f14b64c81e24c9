#!/usr/bin/env bash
# The dry run as a process in transcript mode: TRACE written the DOS or the Unix way
# (/TRACE, -trace, --trace) is a dry run that leaves every file as it was, the configuration
# file included, and says so in its last line; a mistyped switch is said and still ignored.
# Usage: bash dry_run.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" dry-run

TREE="$SCRATCH/C/VELDRAK"
DRY_RUN='TRACE: this was a dry run, nothing was changed.'

# Every file below drive C: with its bytes, mode and modification time.
snapshot() {
    (cd "$SCRATCH/C" && find . -type f -print0 | sort -z | xargs -0 stat -c '%n %a %s %Y' &&
        find . -type f -print0 | sort -z | xargs -0 sha1sum)
}

# run <name> [parameters...]: a fresh tree with its configuration, the program run there;
# the transcript in $SCRATCH/out, the exit code in rc.
run() {
    local name=$1
    shift
    new_veldrak_tree GB NL
    write_ini "$TREE/KEM.INI" "${PLAIN_INI[@]}" "${EXTRA_INI[@]}"
    snapshot >"$SCRATCH/before"
    (cd "$TREE" && DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$KEM" "$@" </dev/null \
        >"$SCRATCH/out" 2>"$SCRATCH/err")
    rc=$?
    [[ $rc -eq 0 ]] || fail "$name: exit code $rc"
    [[ -s "$SCRATCH/err" ]] && fail "$name: standard error: $(cat "$SCRATCH/err")"
}

EXTRA_INI=()
for form in TRACE /TRACE -trace --trace --Trace=on; do
    run "$form" "$form"
    snapshot >"$SCRATCH/after"
    cmp -s "$SCRATCH/before" "$SCRATCH/after" || fail "$form: the tree changed"
    grep -q '^COMMAND - ' "$SCRATCH/out" || fail "$form: no traced command"
    grep -qF 'Message  1006' "$SCRATCH/out" || fail "$form: no outcome line"
    [[ $(tail -n 1 "$SCRATCH/out") == "$DRY_RUN" ]] ||
        fail "$form: last line $(tail -n 1 "$SCRATCH/out")"
done

# With LOG=ON the log file is the one thing a dry run writes, and the last line says so.
EXTRA_INI=('LogFile1=C:\VELDRAK\KEM.LOG')
run log-on --trace LOG=ON
[[ -s "$TREE/KEM.LOG" ]] || fail "log-on: no log file"
[[ $(tail -n 1 "$SCRATCH/out") == 'TRACE: this was a dry run, nothing was changed but the log file C:\VELDRAK\KEM.LOG.' ]] ||
    fail "log-on: last line $(tail -n 1 "$SCRATCH/out")"
[[ -e "$TREE/KEM.INI" ]] || fail "log-on: the configuration file was deleted"
EXTRA_INI=()

# Mistyped: each unknown parameter has its warning right after the banner, and the run
# installs, as without them.
run mistyped TRCE --dry-run /T
expect "$BANNER
WARNING - Unknown parameter ignored: TRCE
WARNING - Unknown parameter ignored: --dry-run
WARNING - Unknown parameter ignored: /T"
head -n 4 "$SCRATCH/out" >"$SCRATCH/head"
same_transcript mistyped "$SCRATCH/expected" "$SCRATCH/head"
[[ -e "$TREE/GB/A.TXT" ]] || fail "mistyped: not installed"
[[ -e "$TREE/KEM.INI" ]] && fail "mistyped: the configuration file was kept"
grep -qF "$DRY_RUN" "$SCRATCH/out" && fail "mistyped: said to be a dry run"

e2e_finish "dry run"
