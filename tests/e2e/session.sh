#!/usr/bin/env bash
# One whole session of the program in transcript mode, answered from standard input, on
# eight packages made by jlha in one Files list: installed, declined, for another version,
# for another language, installed already, failing and undone, with errors in its
# descriptor, and a damaged archive. The exit code, the whole transcript, the whole log
# file, the record of installed packages and the tree afterwards (every file and its
# content) are compared with the files in fixtures/session; KEM_UPDATE_FIXTURES=1 writes
# them anew instead.
# Usage: bash session.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" session
source "$(dirname "${BASH_SOURCE[0]}")/lib/session_tree.bash"

new_session_tree
# The first question approved after an N taken back, the second declined, the other two
# approved by Enter; the last Enter is the key the summary waits for.
(cd "$VELDRAK" && printf 'nY\rN\r\r\r\r' |
    DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$KEM" >"$SCRATCH/transcript" 2>"$SCRATCH/stderr")
code=$?
[[ $code -eq 0 ]] || fail "exit code $code, expected 0"
[[ -s "$SCRATCH/stderr" ]] && fail "standard error: $(cat "$SCRATCH/stderr")"

normalise_memory "$SCRATCH/transcript"
compare transcript transcript.txt "$SCRATCH/transcript"
compare_results

e2e_finish session
