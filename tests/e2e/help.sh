#!/usr/bin/env bash
# Help and version as a process: /?, -h, --help and --version answer on standard output
# with exit code 0, from any directory, and leave the configuration file and the tree as
# they were; any other parameter still starts the installation.
# Usage: bash help.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" help

TREE="$SCRATCH/C/VELDRAK"

# Every file below drive C: with its bytes, mode and modification time.
snapshot() {
    (cd "$SCRATCH/C" && find . -print0 | sort -z |
        xargs -0 stat -c '%n %a %s %Y' && find . -type f -print0 | sort -z | xargs -0 sha1sum)
}

# run <name> <program> <directory> [parameters...]: the program started in the directory,
# drive C: mapped; standard output in $SCRATCH/out, standard error in $SCRATCH/err.
run() {
    local name=$1 program=$2 dir=$3
    shift 3
    (cd "$dir" && DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$program" "$@" </dev/null \
        >"$SCRATCH/out" 2>"$SCRATCH/err")
    rc=$?
    [[ -s "$SCRATCH/err" ]] && fail "$name: standard error: $(cat "$SCRATCH/err")"
}

new_veldrak_tree GB
write_ini "$TREE/KEM.INI" "${PLAIN_INI[@]}"
snapshot >"$SCRATCH/before"

for form in '/?' -h --help 'TRACE --help' 'LOG=YES -h'; do
    # shellcheck disable=SC2086 # the form may hold several parameters
    run "$form" "$KEM" "$TREE" $form
    [[ $rc -eq 0 ]] || fail "$form: exit code $rc"
    [[ "$(head -n 3 "$SCRATCH/out")" == "$BANNER"$'\n\nUsage: kem [TRACE[=ON|OFF]] [DEBUG[=ON|OFF]] [LOG[=ON|OFF]]' ]] ||
        fail "$form: usage begins $(head -n 3 "$SCRATCH/out")"
    for text in KEM.INI DOS_DRIVE_A DOS_PATH 'Exit codes:' README.md; do
        grep -qF "$text" "$SCRATCH/out" || fail "$form: no $text in the usage"
    done
    snapshot >"$SCRATCH/after"
    cmp -s "$SCRATCH/before" "$SCRATCH/after" || fail "$form: the tree changed"
done

run version "$KEM" "$TREE" --version
[[ $rc -eq 0 ]] || fail "version: exit code $rc"
expect "$BANNER"
same_transcript version "$SCRATCH/expected" "$SCRATCH/out"

# From a directory that lies on no mapped drive, and under another program name.
mkdir -p "$SCRATCH/elsewhere/a-long-host-directory-name"
cp "$KEM" "$SCRATCH/inst"
run outside "$SCRATCH/inst" "$SCRATCH/elsewhere/a-long-host-directory-name" --version
[[ $rc -eq 0 ]] || fail "outside: exit code $rc"
expect 'INST : Veldrak Installation Tool, v 1.19'
same_transcript outside "$SCRATCH/expected" "$SCRATCH/out"
run outside-help "$SCRATCH/inst" "$SCRATCH/elsewhere/a-long-host-directory-name" /?
[[ $rc -eq 0 ]] || fail "outside-help: exit code $rc"
grep -qF 'Usage: inst [TRACE' "$SCRATCH/out" || fail "outside-help: no usage line for inst"
grep -qF 'INST.INI' "$SCRATCH/out" || fail "outside-help: the configuration file is not INST.INI"
snapshot >"$SCRATCH/after"
cmp -s "$SCRATCH/before" "$SCRATCH/after" || fail "help: the tree changed"

# Any other parameter is a switch line as before: --helpme names no switch and is ignored
# with a warning, so the installation runs and consumes the configuration file.
run other "$KEM" "$TREE" --helpme
[[ $rc -eq 0 ]] || fail "other: exit code $rc"
head -n 1 "$SCRATCH/out" | grep -qxF "$BANNER" || fail "other: no banner"
sed -n 2p "$SCRATCH/out" | grep -qxF 'WARNING - Unknown parameter ignored: --helpme' ||
    fail "other: no warning for --helpme"
[[ -e "$TREE/KEM.INI" ]] && fail "other: the configuration file was not read"

e2e_finish "help"
