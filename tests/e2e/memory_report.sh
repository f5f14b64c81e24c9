#!/usr/bin/env bash
# The memory reports as a process under a limit: the free memory they show is what the
# process may still allocate (ulimit -v, ulimit -d), not the host's free memory.
# Usage: bash memory_report.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" memory
# A program built with AddressSanitizer reserves far more address space than any such limit
# and cannot start under it: nothing to check there.
if grep -q __asan_init "$KEM"; then
    echo "SKIP: the program is built with AddressSanitizer"
    exit 77
fi

TREE="$SCRATCH/C/VELDRAK"
LIMIT_KB=262144

for limit in -v -d; do
    new_veldrak_tree GB
    write_ini "$TREE/KEM.INI" "${PLAIN_INI[@]}"
    (cd "$TREE" && ulimit "$limit" "$LIMIT_KB" &&
        DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$KEM" </dev/null >"$SCRATCH/out" 2>&1)
    rc=$?
    [[ $rc -eq 0 ]] || fail "ulimit $limit: exit code $rc"
    figures=$(sed -n -E 's/^InsP[s0-3]: Free memory ([0-9]+) \[B\]$/\1/p' "$SCRATCH/out")
    [[ $(wc -l <<<"$figures") -ge 5 ]] || fail "ulimit $limit: memory reports missing"
    for figure in $figures; do
        ((figure > 0 && figure <= LIMIT_KB * 1024)) ||
            fail "ulimit $limit: $figure bytes free beyond the limit of $((LIMIT_KB * 1024))"
    done
done

e2e_finish "memory report"
