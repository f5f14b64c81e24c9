#!/usr/bin/env bash
# The installation run of the whole program in transcript mode, on packages made by jlha
# and answered from standard input: declined, the tree is untouched; approved, the ADD,
# REPLACE, UPDATE and APPEND modules, the catalog entry and the CRC line are installed
# with their backups and log lines; run again, the package is installed already; a damaged
# member in the middle leaves the tree byte-identical; under Trace nothing changes and the
# commands are printed.
# Usage: bash installation_run.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" install

VELDRAK="$SCRATCH/C/VELDRAK"
PKG="$VELDRAK/PKG"
CATALOG=$'1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\nX.DOC,x\r\n'
SCRIPT_START=$'@ECHO OFF\r\nCALC-CRC ..\\NL\\X.TXT'
SCRIPT_END=$'1234  89ABCDEF\r\nECHO done\r\n'

# A Veldrak tree with the language NL, the files the modules replace and append to, the
# catalog MU-DOC.CAT and the CRC script; the packages FILES.LZH (ADD with a catalog entry,
# REPLACE, UPDATE with a CRC line; B.TXT its first member) and APPEND.LZH.
new_tree() {
    new_veldrak_tree NL
    rm -f "$PKG/A.LZH"
    mkdir -p "$VELDRAK/NL/OUTPUT" "$VELDRAK/LHA"
    printf 'old b\r\n' >"$VELDRAK/NL/B.TXT"
    printf '[Old]\r\n' >"$VELDRAK/NL/OUTPUT/SETUP.INI"
    printf '%s' "$CATALOG" >"$VELDRAK/NL/MU-DOC.CAT"
    printf '%s%32s%s' "$SCRIPT_START" '' "$SCRIPT_END" >"$VELDRAK/LHA/CRC-NL.BAT"
    local work="$SCRATCH/work"
    rm -rf "$work"
    mkdir -p "$work"
    printf 'new a\r\n' >"$work/A.TXT"
    printf 'new b\r\n' >"$work/B.TXT"
    printf 'new c\r\n' >"$work/C.TXT"
    printf '[New]\r\n' >"$work/D.INI"
    write_ini "$work/FILES.INI" '[Package]' 'Name=Files' 'Version=1.0' '[Veldrak]' \
        'Version=3.0B' 'Language=NL' '[Comment-NL]' '1=The files' \
        '[Module-1]' 'Name=A.TXT' 'Type=DOC' 'Action=ADD' \
        'Catalog0=NL:MU-DOC.CAT:A.DOC,the a document' \
        '[Module-2]' 'Name=B.TXT' 'Type=TXT' 'Action=REPLACE' \
        '[Module-3]' 'Name=C.TXT' 'Type=TXT' 'Crc='
    write_ini "$work/APPEND.INI" '[Package]' 'Name=Append' '[Veldrak]' 'Version=3.0B' \
        '[Module-1]' 'Name=D.INI' 'Type=INI' 'Action=APPEND' 'NewName=SETUP.INI'
    touch -d '2001-02-03 04:05:06' "$work"/*
    (cd "$work" && jlha a0o5 FILES.LZH B.TXT FILES.INI A.TXT C.TXT >/dev/null 2>&1 &&
        jlha a0o5 APPEND.LZH APPEND.INI D.INI >/dev/null 2>&1) || fail "jlha could not make the packages"
    mv "$work/FILES.LZH" "$work/APPEND.LZH" "$PKG/"
    rm -rf "$work"
}

# run <name> <answers> <files> [switches...]: the program in C:\VELDRAK, the configuration
# naming the packages (and, with the switch LOG, the log files), the answers on standard
# input; the transcript in $SCRATCH/actual, memory figures normalised.
run() {
    local name=$1 answers=$2 files=$3
    shift 3
    local logs=()
    [[ " $* " == *" LOG "* ]] && logs=('LogFile1=C:\VELDRAK\KEM.LOG' 'LogFile2=C:\VELDRAK\INSTALL.LOG')
    write_ini "$VELDRAK/KEM.INI" '[Veldrak]' 'Version=3.0B' 'Language=NL' '[Quom]' 'Format=1' \
        'SourceDir=C:\VELDRAK\PKG\' "Files=$files" "${logs[@]}"
    local rc
    (cd "$VELDRAK" && printf '%s' "$answers" |
        DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$KEM" "$@" >"$SCRATCH/actual")
    rc=$?
    normalise_memory "$SCRATCH/actual"
    [[ $rc -eq 0 ]] || fail "$name: exit code $rc"
}

# snapshot <file> [times]: every directory and file below C:\ with its content's checksum
# (and its modification time), the consumed configuration and the log files left out. A
# restored backup copy carries its file's time as DOS keeps it, in steps of two seconds.
snapshot() {
    local times=${2:-}
    (cd "$SCRATCH/C" && find . -mindepth 1 | sort | grep -v -e '/KEM.INI$' -e '\.LOG$' |
        while read -r path; do
            if [[ -d $path ]]; then
                echo "$path/"
            else
                echo "$path $(sha1sum <"$path" | cut -c1-40) ${times:+$(stat -c %Y "$path")}"
            fi
        done) >"$1"
}

# Declined: N and Enter. Nothing changes but the consumed descriptor.
new_tree
snapshot "$SCRATCH/before" times
run declined $'N\r' FILES.LZH
package_lines 'Reading installation descriptor' 'FILES.LZHMessage  1005 ' >"$SCRATCH/lines"
expect 'Reading installation descriptor
Message  1010 Files
Message  1011 1.0

The files


 Message  1002 Files, Message     1 1.0Message     0     J -> N
User disapproved with installation
InsP3: Free memory N [B]
Set date/time of C:\VELDRAK\PKG\FILES.LZH
Delete file C:\VELDRAK\PKG\FILES.INI
FILES.LZHMessage  1005 '
same_transcript declined "$SCRATCH/expected" "$SCRATCH/lines"
snapshot "$SCRATCH/after" times
grep -v 'FILES.LZH' "$SCRATCH/before" >"$SCRATCH/before-files"
grep -v 'FILES.LZH' "$SCRATCH/after" >"$SCRATCH/after-files"
same_transcript "declined tree" "$SCRATCH/before-files" "$SCRATCH/after-files"

# Approved after Y (not an answer in Dutch), N and J, with the log: both packages install.
new_tree
run install $'YNJ\r\r' FILES.LZH,APPEND.LZH LOG
grep -qxF ' Message  1002 Files, Message     1 1.0Message     0     J -> N -> J' "$SCRATCH/actual" ||
    fail "install: the answers were not shown in turn"
(cd "$SCRATCH/C" && find . -type f | sort) >"$SCRATCH/files"
expect './VELDRAK/INSTALL.LOG
./VELDRAK/KEM.LOG
./VELDRAK/LHA/CRC-NL.BAK
./VELDRAK/LHA/CRC-NL.BAT
./VELDRAK/NL/A.TXT
./VELDRAK/NL/B.BAK
./VELDRAK/NL/B.TXT
./VELDRAK/NL/C.TXT
./VELDRAK/NL/MU-DOC.BAK
./VELDRAK/NL/MU-DOC.CAT
./VELDRAK/NL/OUTPUT/SETUP.BAK
./VELDRAK/NL/OUTPUT/SETUP.INI
./VELDRAK/PKG/APPEND.INI
./VELDRAK/PKG/APPEND.LZH
./VELDRAK/PKG/FILES.INI
./VELDRAK/PKG/FILES.LZH
./VELDRAK/VELDRAK.EXE'
same_transcript "install files" "$SCRATCH/expected" "$SCRATCH/files"
check_file() { [[ $(cat "$VELDRAK/$1") == "$2" ]] || fail "install: $1 holds '$(cat -v "$VELDRAK/$1")'"; }
check_file NL/A.TXT $'new a\r'
check_file NL/B.TXT $'new b\r'
check_file NL/B.BAK $'old b\r'
check_file NL/C.TXT $'new c\r'
check_file NL/OUTPUT/SETUP.INI $'[Old]\r\n[New]\r'
check_file NL/OUTPUT/SETUP.BAK $'[Old]\r'
check_file NL/MU-DOC.CAT "${CATALOG}A.DOC,the a document"$'\r'
check_file NL/MU-DOC.BAK "${CATALOG%$'\n'}"
check_file LHA/CRC-NL.BAT $'@ECHO OFF\r\nCALC-CRC ..\\NL\\C.TXT                               C5BA  EAF607E4\r\nCALC-CRC ..\\NL\\X.TXT'"$(printf '%32s' '')${SCRIPT_END%$'\n'}"
check_file LHA/CRC-NL.BAK "$SCRIPT_START$(printf '%32s' '')${SCRIPT_END%$'\n'}"
sed -E 's/^[0-9]{8} [0-9]{6} /STAMP /' "$VELDRAK/INSTALL.LOG" >"$SCRATCH/record"
expect $'STAMP    FILES.LZH The files\r\nSTAMP   APPEND.LZH\r'
same_transcript "install record" "$SCRATCH/expected" "$SCRATCH/record"
sed -E 's/^[0-9]{8} [0-9]{6} Open logfile/STAMP Open logfile/; s/(Free memory )[0-9]+/\1N/' \
    "$VELDRAK/KEM.LOG" | tr -d '\r' >"$SCRATCH/log"
expect 'STAMP Open logfile
KEM : Veldrak Installation Tool, v 1.19
Change directory to C:\VELDRAK\PKG
InsPs: Free memory N [B]
Install package C:\VELDRAK\PKG\FILES.LZH
Reading installation descriptor
InsP0: Free memory N [B]
Installing in C:\VELDRAK\, language is NL
Change directory to C:\VELDRAK
InsP1: Free memory N [B]
Copy file C:\VELDRAK\PKG\FILES.LZH>2 to C:\VELDRAK\NL\A.TXT
Copy file C:\VELDRAK\NL\MU-DOC.CAT to C:\VELDRAK\NL\MU-DOC.BAK
Add entry to catalog file C:\VELDRAK\NL\MU-DOC.CAT at >
Rename file C:\VELDRAK\NL\B.TXT to C:\VELDRAK\NL\B.BAK
Copy file C:\VELDRAK\PKG\FILES.LZH>0 to C:\VELDRAK\NL\B.TXT
Copy file C:\VELDRAK\PKG\FILES.LZH>3 to C:\VELDRAK\NL\C.TXT
Copy file C:\VELDRAK\LHA\CRC-NL.BAT to C:\VELDRAK\LHA\CRC-NL.BAK
Add entry to file C:\VELDRAK\LHA\CRC-NL.BAT
InsP2: Free memory N [B]
Installation done
InsP3: Free memory N [B]
Set date/time of C:\VELDRAK\PKG\FILES.LZH
Change directory to C:\VELDRAK\PKG
InsPs: Free memory N [B]

STAMP Open logfile
KEM : Veldrak Installation Tool, v 1.19
InsPs: Free memory N [B]
Install package C:\VELDRAK\PKG\APPEND.LZH
Reading installation descriptor
InsP0: Free memory N [B]
Installing in C:\VELDRAK\, language is NL
Change directory to C:\VELDRAK
InsP1: Free memory N [B]
Copy file C:\VELDRAK\NL\OUTPUT\SETUP.INI to C:\VELDRAK\NL\OUTPUT\SETUP.BAK
Append file C:\VELDRAK\PKG\APPEND.LZH>1 to C:\VELDRAK\NL\OUTPUT\SETUP.INI
InsP2: Free memory N [B]
Installation done
InsP3: Free memory N [B]
Set date/time of C:\VELDRAK\PKG\APPEND.LZH
Change directory to C:\VELDRAK\PKG
InsPs: Free memory N [B]'
same_transcript "install log" "$SCRATCH/expected" "$SCRATCH/log"

# Run again: every module is installed already; nothing is executed.
snapshot "$SCRATCH/before"
run again $'\r' FILES.LZH
package_lines 'Installing in C:\\VELDRAK\\, language is NL' 'FILES.LZHMessage  1006 ' >"$SCRATCH/lines"
expect 'Installing in C:\VELDRAK\, language is NL
Change directory to C:\VELDRAK
Module A.TXT is already installed: installation skipped
Module B.TXT is already installed: installation skipped
Module C.TXT is already installed: installation skipped
Package is already installed
InsP3: Free memory N [B]
Set date/time of C:\VELDRAK\PKG\FILES.LZH
Change directory to C:\VELDRAK\PKG
FILES.LZHMessage  1006 '
same_transcript again "$SCRATCH/expected" "$SCRATCH/lines"
snapshot "$SCRATCH/after"
same_transcript "again tree" "$SCRATCH/before" "$SCRATCH/after"

# A damaged first member (B.TXT, the second module's file): its copy fails after the first
# module and its catalog entry were installed, and the undo leaves the tree byte-identical.
new_tree
damage_first_crc "$PKG/FILES.LZH"
snapshot "$SCRATCH/before"
run damaged $'\r' FILES.LZH LOG
grep -qx 'ERROR - Fatal error found during installation' "$SCRATCH/actual" ||
    fail "damaged: no fatal error line"
tr -d '\r' <"$VELDRAK/KEM.LOG" >"$SCRATCH/log"
for line in 'Add entry to catalog file C:\VELDRAK\NL\MU-DOC.CAT at >' 'UNDO THE INSTALLATION!' \
    'Installation terminated and undone'; do
    grep -qxF "$line" "$SCRATCH/log" || fail "damaged: no log line '$line'"
done
snapshot "$SCRATCH/after"
same_transcript "damaged tree" "$SCRATCH/before" "$SCRATCH/after"

# Under Trace the tree and the archives stay as they were and the commands are printed.
new_tree
snapshot "$SCRATCH/before" times
run trace $'\r\r' FILES.LZH,APPEND.LZH TRACE LOG
snapshot "$SCRATCH/after" times
same_transcript "trace tree" "$SCRATCH/before" "$SCRATCH/after"
grep '^COMMAND - ' "$SCRATCH/actual" | grep -v -e ' touch ' -e ' cd ' >"$SCRATCH/commands"
expect 'COMMAND - copy PKG\FILES.LZH>2 NL\A.TXT
COMMAND - copy NL\MU-DOC.CAT NL\MU-DOC.BAK
COMMAND - echo A.DOC,the a document >> NL\MU-DOC.CAT
COMMAND - rename NL\B.TXT NL\B.BAK
COMMAND - copy PKG\FILES.LZH>0 NL\B.TXT
COMMAND - copy PKG\FILES.LZH>3 NL\C.TXT
COMMAND - copy LHA\CRC-NL.BAT LHA\CRC-NL.BAK
COMMAND - echo CALC-CRC ..\NL\C.TXT                               C5BA  EAF607E4 >> C:\VELDRAK\LHA\CRC-NL.BAT
COMMAND - copy NL\OUTPUT\SETUP.INI NL\OUTPUT\SETUP.BAK
COMMAND - copy PKG\APPEND.LZH>1 >> NL\OUTPUT\SETUP.INI'
same_transcript "trace commands" "$SCRATCH/expected" "$SCRATCH/commands"
[[ -e "$VELDRAK/INSTALL.LOG" ]] && fail "trace: a record of installed packages"

e2e_finish "installation run"
