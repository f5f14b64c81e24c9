#!/usr/bin/env bash
# The whole program as a process under a limit on the size of the files it writes (ulimit
# -f): a member larger than the limit makes its copy fail with its error, as on a full disk
# (run-time error 101), instead of killing the process; the exit procedure undoes the
# package in the process, and the tree is as before, modes and times included, with no
# journal left.
# Usage: bash file_size_limit.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" fsize
e2e_require jlha

VELDRAK="$SCRATCH/C/VELDRAK"
LIMIT_KB=64

# A tree with B.TXT to replace, and BIG.LZH: a REPLACE of B.TXT, then an ADD of BIG.DAT,
# twice the size of the limit.
new_veldrak_tree NL
rm -f "$VELDRAK/PKG/A.LZH"
printf 'old b\r\n' >"$VELDRAK/NL/B.TXT"
touch -d '1999-09-09 09:09:09' "$VELDRAK/NL/B.TXT"
chmod 0640 "$VELDRAK/NL/B.TXT"
work="$SCRATCH/work"
mkdir -p "$work"
printf 'new b\r\n' >"$work/B.TXT"
head -c $((2 * LIMIT_KB * 1024)) /dev/urandom >"$work/BIG.DAT"
write_ini "$work/BIG.INI" '[Package]' 'Name=Big' '[Veldrak]' 'Version=3.0B' 'Language=NL' \
    '[Module-1]' 'Name=B.TXT' 'Type=TXT' 'Action=REPLACE' \
    '[Module-2]' 'Name=BIG.DAT' 'Type=DATA' 'Action=ADD' 'NewName=NL\BIG.DAT'
(cd "$work" && jlha a0o5 BIG.LZH BIG.INI B.TXT BIG.DAT >/dev/null 2>&1) ||
    fail "jlha could not make the package"
mv "$work/BIG.LZH" "$VELDRAK/PKG/"
rm -rf "$work"

# snapshot <file>: every entry below C:\ with its mode, and for a file its checksum and
# modification time to the nanosecond; the consumed configuration and the log left out.
snapshot() {
    (cd "$SCRATCH/C" && find . -mindepth 1 | sort | grep -v -e '/KEM.INI$' -e '/KEM.LOG$' |
        while read -r path; do
            if [[ -d $path ]]; then
                echo "$path/ $(stat -c %a "$path")"
            else
                echo "$path $(stat -c '%a %.9Y' "$path") $(sha1sum <"$path" | cut -c1-40)"
            fi
        done) >"$1"
}

snapshot "$SCRATCH/before"
write_ini "$VELDRAK/KEM.INI" '[Veldrak]' 'Version=3.0B' 'Language=NL' '[Quom]' 'Format=1' \
    'SourceDir=C:\VELDRAK\PKG\' 'Files=BIG.LZH' 'LogFile1=C:\VELDRAK\KEM.LOG'
(
    cd "$VELDRAK" || exit 1
    ulimit -f "$LIMIT_KB"
    DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$KEM" >"$SCRATCH/out" 2>&1 </dev/null
)
rc=$?
[[ $rc -eq 101 ]] || fail "exit code $rc, expected 101 (a write error)"
grep -qxF 'ERROR - RTE 101' "$SCRATCH/out" || fail "the screen does not report the write error"
tr -d '\r' <"$VELDRAK/KEM.LOG" | sed -n '/^ERROR - RTE 101$/,$p' >"$SCRATCH/undo"
expect 'ERROR - RTE 101
ERROR -   cannot write C:\VELDRAK\NL\BIG.DAT: file too large
UNDO THE INSTALLATION!
Delete file C:\VELDRAK\NL\BIG.DAT
Delete file C:\VELDRAK\NL\B.TXT
Rename file C:\VELDRAK\NL\B.BAK to C:\VELDRAK\NL\B.TXT
Delete file C:\VELDRAK\PKG\BIG.INI'
same_transcript "the undo in the log" "$SCRATCH/expected" "$SCRATCH/undo"
# The package failed: its archive keeps its time, and its extracted descriptor is deleted.
snapshot "$SCRATCH/after"
same_transcript "tree after the run" "$SCRATCH/before" "$SCRATCH/after"
[[ ! -e $VELDRAK/KEM.UND ]] || fail "a journal is left"

e2e_finish "file size limit"
