#!/usr/bin/env bash
# Bad input fed to the whole program as a process: a package archive made by jlha cut
# short, junk as the archive, as the descriptor and as the tool configuration. Each run
# ends in time with its exit code and its error lines, never by a signal, and leaves the
# tree as it was (but for the configuration, which is always consumed).
# Usage: bash bad_input.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" badinput

TREE="$SCRATCH/C/VELDRAK"
PKG="$TREE/PKG"
# Binary junk that is the same on every run of one build: the program's own first bytes.
JUNK="$SCRATCH/junk"
head -c 6000 "$KEM" >"$JUNK"

# Every file below drive C: but the configuration, with its bytes, mode and time; the
# directories by name and mode.
snapshot() {
    (cd "$SCRATCH/C" && find . -type d -printf '%p %m\n' | sort &&
        find . -type f ! -path ./VELDRAK/KEM.INI -printf '%p %m %s %T@\n' | sort &&
        find . -type f ! -path ./VELDRAK/KEM.INI -print0 | sort -z | xargs -0 sha1sum)
}

# run <name> <expected exit code> <configuration file or ""> : the program in C:\VELDRAK
# with PLAIN_INI (or the given file) as its configuration; transcript in $SCRATCH/out.
run() {
    local name=$1 code=$2 config=$3
    if [[ -n "$config" ]]; then cp "$config" "$TREE/KEM.INI"; else
        write_ini "$TREE/KEM.INI" "${PLAIN_INI[@]}"; fi
    snapshot >"$SCRATCH/before"
    (cd "$TREE" && DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$KEM" </dev/null >"$SCRATCH/out" \
        2>"$SCRATCH/err")
    local rc=$?
    [[ $rc -eq $code ]] || fail "$name: exit code $rc, expected $code"
    [[ -s "$SCRATCH/err" ]] && fail "$name: standard error: $(head -c 300 "$SCRATCH/err")"
    [[ -e "$TREE/KEM.INI" ]] && fail "$name: the configuration was not consumed"
    snapshot >"$SCRATCH/after"
    cmp -s "$SCRATCH/before" "$SCRATCH/after" || fail "$name: the tree changed"
}

# shows <name> <line>: the transcript holds the line.
shows() { grep -qxF -- "$2" "$SCRATCH/out" || fail "$1: no line \"$2\""; }

new_veldrak_tree GB
work="$SCRATCH/work"
mkdir -p "$work"
write_ini "$work/A.INI" '[Package]' 'Name=Cut' '[Module-1]' 'Name=A.TXT' 'Type=TXT' 'Crc='
head -c 20000 "$KEM" | od -An -tx1 >"$work/A.TXT"
(cd "$work" && jlha a0o5 A.LZH A.INI A.TXT >/dev/null 2>&1) || fail "jlha could not make A.LZH"
whole="$SCRATCH/A.LZH"
mv "$work/A.LZH" "$whole"
size=$(stat -c %s "$whole")

for cut in 1024 $((size / 2)) $((size - 2)); do
    head -c "$cut" "$whole" >"$PKG/A.LZH"
    run "cut at $cut" 0 ""
    shows "cut at $cut" 'ERROR - A header in archive C:\VELDRAK\PKG\A.LZH is unrecognised/unsupported'
    shows "cut at $cut" 'ERROR -   File sizes inconsistent.'
done

cp "$JUNK" "$PKG/A.LZH"
run "junk archive" 0 ""
shows "junk archive" 'ERROR - C:\VELDRAK\PKG\A.LZH is not an LHA archive'

cp "$JUNK" "$work/A.INI"
printf '123456789' >"$work/A.TXT"
rm -f "$work/A.LZH"
(cd "$work" && jlha a0o5 A.LZH A.INI A.TXT >/dev/null 2>&1) || fail "jlha could not make A.LZH"
mv "$work/A.LZH" "$PKG/A.LZH"
run "junk descriptor" 0 ""
grep -q '^ERROR - INI line [0-9]*: ' "$SCRATCH/out" || fail "junk descriptor: no line error"
shows "junk descriptor" 'Delete file C:\VELDRAK\PKG\A.INI'
shows "junk descriptor" 'Message  1000 '

run "junk configuration" 2 "$JUNK"
grep -q '^ERROR - KEM.INI line [0-9]*: ' "$SCRATCH/out" || fail "junk configuration: no line error"
shows "junk configuration" 'Dump of KEM.INI'

e2e_finish "bad input"
