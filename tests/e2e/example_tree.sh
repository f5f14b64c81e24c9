#!/usr/bin/env bash
# The bundled example tree that ./demo.sh runs: each language's message file loads, so the
# summary shows its texts (accents given as character escapes) instead of the fallbacks, and
# the bundled package is read and checked.
# Usage: bash example_tree.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" example
source_dir=$2

# run_language <code> <three summary lines>: the summary of a run on a copy of the tree.
run_language() {
    local language=$1
    shift
    rm -rf "$SCRATCH/C"
    mkdir -p "$SCRATCH/C"
    cp -r "$source_dir/examples/veldrak" "$SCRATCH/C/VELDRAK"
    write_ini "$SCRATCH/C/VELDRAK/KEM.INI" '[Veldrak]' 'Version=3.0B' "Language=$language" \
        '[Quom]' 'Format=1' 'SourceDir=PACKAGES\' 'Files=DEMO.LZH'
    local code=0
    (cd "$SCRATCH/C/VELDRAK" && DOS_DRIVE_C="$SCRATCH/C" "$KEM" </dev/null >"$SCRATCH/out" 2>&1) ||
        code=$?
    [[ $code -eq 0 ]] || fail "$language: exit code $code"
    # The bundled package is read, checked and installed without an error.
    grep -qx 'Reading installation descriptor' "$SCRATCH/out" ||
        fail "$language: the demo package's descriptor was not read"
    grep -qx 'Installation done' "$SCRATCH/out" || fail "$language: the demo package was not installed"
    grep -q '^ERROR - ' "$SCRATCH/out" && fail "$language: an error line"
    {
        echo "$BANNER"
        printf '%s\n' "$@"
        echo
    } >"$SCRATCH/expected"
    # The banner and the summary (the package loop's lines between them are checked by the
    # package scripts); the summary lines are centred, so compared without leading blanks.
    { head -n 1 "$SCRATCH/out"; tail -n 4 "$SCRATCH/out"; } | sed 's/^ *//' >"$SCRATCH/actual"
    same_transcript "$language" "$SCRATCH/expected" "$SCRATCH/actual"
}

run_language GB 'One package was installed.' 'Thank you for keeping Veldrak up to date.' \
    'Press any key to finish.'
run_language NL 'Er is één pakket geïnstalleerd.' 'Bedankt dat u Veldrak bijwerkt.' \
    'Druk op een toets om af te sluiten.'
run_language D 'Ein Paket wurde installiert.' 'Danke, dass Sie Veldrak aktuell halten.' \
    'Eine beliebige Taste drücken, um zu beenden.'
e2e_finish "example tree"
