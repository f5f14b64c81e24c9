#!/usr/bin/env bash
# Archives that package authors get wrong, made by jlha and fed to the whole program: the
# default header level 2 and level 1 are named as what they are, followed by how packages
# are made; bytes of member names and package texts that are no characters (CR, LF, NUL,
# ESC) are shown as <n> on the screen and in the log, so that no line is split or garbled.
# Usage: bash archive_authors.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_require jlha
e2e_init "$1" archive-authors

TREE="$SCRATCH/C/VELDRAK"
HOW='ERROR -   Make packages with header level 0 and -lh5-: jlha a0o5 NAME.LZH FILES'

# run <name> <switches...>: the program on C:\VELDRAK\PKG\A.LZH with a log file; the
# transcript in $SCRATCH/out, the log in $SCRATCH/log. Exit code 0: a bad package is no
# abnormal end.
run() {
    local name=$1 rc
    shift
    write_ini "$TREE/KEM.INI" "${PLAIN_INI[@]}" 'LogFile1=C:\VELDRAK\KEM.LOG'
    rm -f "$TREE/KEM.LOG"
    (cd "$TREE" && DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$KEM" "$@" </dev/null >"$SCRATCH/out")
    rc=$?
    [[ $rc -eq 0 ]] || fail "$name: exit code $rc"
    tr -d '\r' <"$TREE/KEM.LOG" >"$SCRATCH/log"
}

# shows <name> <line>: the transcript and the log both hold the line.
shows() {
    grep -qxF -- "$2" "$SCRATCH/out" || fail "$1: no line \"$2\" on the screen: $(cat -v "$SCRATCH/out")"
    grep -qxF -- "$2" "$SCRATCH/log" || fail "$1: no line \"$2\" in the log: $(cat -v "$SCRATCH/log")"
}

# package <jlha command> <members...>: C:\VELDRAK\PKG\A.LZH made by jlha from the members
# given (or the descriptor) and a text file; the members given hold text that compresses.
package() {
    local command=$1
    shift
    rm -rf "$SCRATCH/work"
    mkdir -p "$SCRATCH/work"
    write_ini "$SCRATCH/work/A.INI" '[Package]' "Name=${PACKAGE_NAME:-Authors}" '[Module-1]' \
        'Name=A.TXT' 'Type=TXT'
    echo text >"$SCRATCH/work/A.TXT"
    for member in "$@"; do printf 'line of text %.0s\n' {1..40} >"$SCRATCH/work/$member"; done
    (cd "$SCRATCH/work" && jlha "$command" A.LZH "${@:-A.INI}" A.TXT >/dev/null 2>&1) ||
        fail "jlha $command could not make A.LZH"
    mv "$SCRATCH/work/A.LZH" "$TREE/PKG/A.LZH"
}

# set_name_bytes <archive> <byte>...: the first member's name (level 0) changed, its
# first, third, ... character each replaced by the next byte given (octal), the header's
# checksum made right again.
set_name_bytes() {
    local archive=$1 at=23 byte size sum
    shift
    for byte in "$@"; do
        printf "\\$byte" | dd of="$archive" bs=1 seek=$at conv=notrunc 2>/dev/null
        at=$((at + 2))
    done
    size=$(od -An -tu1 -N1 "$archive")
    sum=$(od -An -tu1 -v -j2 -N"$size" "$archive" | tr -s ' ' '\n' | awk '{s += $1} END {print s % 256}')
    printf "\\$(printf %03o "$sum")" | dd of="$archive" bs=1 seek=1 conv=notrunc 2>/dev/null
}

new_veldrak_tree GB

# jlha's default, header level 2: said so instead of a checksum that does not match.
package a
run "level 2"
shows "level 2" 'ERROR - C:\VELDRAK\PKG\A.LZH is not an LHA archive'
shows "level 2" 'ERROR -   Unsupported header level 2.'
shows "level 2" "$HOW"

# Level 1 from jlha, compressed: its operating-system byte 0 shown, not left invisible.
package a1 B.TXT
run "level 1"
shows "level 1" 'ERROR -   Unsupported O/S : <0>.'
shows "level 1" "$HOW"

# A member name holding CR, LF, NUL and ESC: one Debug line, the bytes as <n>.
package a0o5 A1B2C3D4 A.INI
set_name_bytes "$TREE/PKG/A.LZH" 015 012 000 033
run "name bytes" DEBUG
shows "name bytes" '     with file  0 A<13>B<10>C<0>D<27>'
grep -q $'\e' "$SCRATCH/out" "$SCRATCH/log" && fail "name bytes: an ESC was written"

# The same bytes in a name that breaks the 8.3 rule: the error line shows them.
package a0o5 LONGNAME1 A.INI
set_name_bytes "$TREE/PKG/A.LZH" 015 033
run "illegal name"
shows "illegal name" 'ERROR -   Illegal file name : L<13>N<27>NAME1'

# An ESC in the package's name: shown as <27> in its header line and in the question.
PACKAGE_NAME=$'Auth\eors' package a0o5
run "package name"
grep -qxF 'Message  1010 Auth<27>ors' "$SCRATCH/out" || fail "package name: header line: $(cat -v "$SCRATCH/out")"
grep -qF 'Message  1002 Auth<27>orsMessage     0     Y' "$SCRATCH/out" ||
    fail "package name: question: $(cat -v "$SCRATCH/out")"
grep -q $'\e' "$SCRATCH/out" "$SCRATCH/log" && fail "package name: an ESC was written"

e2e_finish "archive author"
