#!/usr/bin/env bash
# A run-time error says what failed, where and why: after "RTE n" a line with the operation,
# the DOS path and the host's reason, on the screen and in the log.
# Usage: bash run_error_cause.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" cause

TREE="$SCRATCH/C/VELDRAK"
e2e_before_exit() { chmod -R u+w "$SCRATCH" 2>/dev/null; }

# A read-only source directory: the descriptor cannot be extracted there.
new_veldrak_tree GB
write_ini "$TREE/KEM.INI" "${PLAIN_INI[@]}" 'LogFile1=C:\VELDRAK\KEM.LOG'
chmod a-w "$TREE/PKG"
(cd "$TREE" && DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$KEM" </dev/null >"$SCRATCH/out" 2>&1)
rc=$?
chmod u+w "$TREE/PKG"
[[ $rc -eq 5 ]] || fail "read-only source: exit code $rc, expected 5"
expect 'ERROR - RTE 5
ERROR -   cannot create C:\VELDRAK\PKG\A.INI: access denied'
grep -A1 -xF 'ERROR - RTE 5' "$SCRATCH/out" >"$SCRATCH/report"
same_transcript "read-only source: screen" "$SCRATCH/expected" "$SCRATCH/report"
tr -d '\r' <"$TREE/KEM.LOG" | grep -A1 -xF 'ERROR - RTE 5' >"$SCRATCH/report"
same_transcript "read-only source: log" "$SCRATCH/expected" "$SCRATCH/report"
[[ -e "$TREE/GB/A.TXT" ]] && fail "read-only source: installed"

e2e_finish "run-time error cause"
