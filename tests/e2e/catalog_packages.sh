#!/usr/bin/env bash
# Packages made by jlha that register their files with Veldrak, installed by the whole
# program into a Veldrak tree with real catalogs and a CRC script (fixtures/catalogs):
# CATS.LZH with a module of catalog entries only, a VTX module with catalog entries and the
# clean-up of compiled programs, a DATA module, ADD and REPLACE modules with CRC lines;
# SELECT.LZH appending to a SELECT and a SORT catalog and adding entries to both. The
# catalogs and the script are compared line by line with the expected files; a package
# run again is found installed and changes nothing; a failure after the catalog edits
# leaves every catalog and the script byte-identical.
# The fixture files are kept with LF line ends and installed with CR LF; the last line of
# MU-SEL-1.CAT has no line end, and the append to it starts a line of its own.
# Usage: bash catalog_packages.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" catalogs

FIXTURES="$E2E_SOURCE_DIR/tests/e2e/fixtures/catalogs"
VELDRAK="$SCRATCH/C/VELDRAK"
PKG="$VELDRAK/PKG"

# crlf <from> <to>: a copy of the file with CR LF line ends.
crlf() { sed -z 's/\n/\r\n/g' "$1" >"$2"; }

# copy_tree <fixture directory> <to>: every file of the directory, with CR LF line ends.
copy_tree() {
    local from=$1 to=$2 file
    (cd "$from" && find . -type f) | while read -r file; do
        mkdir -p "$(dirname "$to/$file")"
        crlf "$from/$file" "$to/$file"
    done
}

# package <name> <members...>: C:\VELDRAK\PKG\<name>.LZH made by jlha from the fixture's
# package files, in the order given (the first member comes first in the archive).
package() {
    local name=$1 work="$SCRATCH/work"
    shift
    rm -rf "$work"
    copy_tree "$FIXTURES/$name" "$work"
    touch -d '2001-02-03 04:05:06' "$work"/*
    (cd "$work" && jlha a0o5 "$name.LZH" "$@" >/dev/null 2>&1) || fail "jlha could not make $name.LZH"
    mv "$work/$name.LZH" "$PKG/"
    rm -rf "$work"
}

# The Veldrak tree of the fixture, its files older than the packages' members, and the
# packages CATS.LZH (README.TXT, the last module's file, its first member) and SELECT.LZH.
new_tree() {
    new_veldrak_tree NL
    rm -f "$PKG/A.LZH"
    copy_tree "$FIXTURES/tree" "$VELDRAK"
    find "$VELDRAK" -type f -exec touch -d '1995-06-01 12:00:00' {} +
    package CATS README.TXT CATS.INI SALES.VTX CARS.DBF TOOL.PRG
    package SELECT SELECT.INI SEL-NEW.TXT SOR-NEW.TXT
}

# run <name> <files>: the program in C:\VELDRAK for the packages, every question answered
# with Enter; the transcript in $SCRATCH/actual, memory figures normalised.
run() {
    local name=$1 files=$2 rc
    write_ini "$VELDRAK/KEM.INI" '[Veldrak]' 'Version=3.0B' 'Language=NL' '[Quom]' 'Format=1' \
        'SourceDir=C:\VELDRAK\PKG\' "Files=$files"
    (cd "$VELDRAK" && printf '\r\r\r\r' |
        DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$KEM" >"$SCRATCH/actual")
    rc=$?
    normalise_memory "$SCRATCH/actual"
    [[ $rc -eq 0 ]] || fail "$name: exit code $rc"
}

# snapshot <file>: every directory and file below C:\ with its content's checksum, the
# consumed configuration and the extracted descriptors left out.
snapshot() {
    (cd "$SCRATCH/C" && find . -mindepth 1 | sort | grep -v -e '/KEM.INI$' -e '/PKG/.*\.INI$' |
        while read -r path; do
            if [[ -d $path ]]; then
                echo "$path/"
            else
                echo "$path $(sha1sum <"$path" | cut -c1-40)"
            fi
        done) >"$1"
}

# same_file <name> <expected file with LF ends> <actual file>: the same lines, each ended
# by CR LF.
same_file() {
    crlf "$2" "$SCRATCH/expected-crlf"
    if ! diff -u "$SCRATCH/expected-crlf" "$3" >"$SCRATCH/diff"; then
        fail "$1 differs"
        cat -A "$SCRATCH/diff"
    fi
}

# Both packages installed: what each command did, in order. Each catalog and the script
# are saved once per installation, before their first change; the append to MU-SEL-1.CAT
# and the entry added to it later share one backup. The second package starts counting
# backups afresh and so replaces the first package's MU-SOR-1.BAK.
new_tree
snapshot "$SCRATCH/before"
run install CATS.LZH,SELECT.LZH
package_lines 'InsP1: Free memory N \[B\]' 'SELECT.LZHMessage  1006 ' | grep -v -e '^InsP' >"$SCRATCH/lines"
expect 'Copy file C:\VELDRAK\NL\KX-PLINS.CAT to C:\VELDRAK\NL\KX-PLINS.BAK
Add entry to catalog file C:\VELDRAK\NL\KX-PLINS.CAT at <plug-c
Replace catalog entry in file C:\VELDRAK\NL\KX-PLINS.CAT
Copy file C:\VELDRAK\NL\FLOWSTER.CAT to C:\VELDRAK\NL\FLOWSTER.BAK
Add entry to catalog file C:\VELDRAK\NL\FLOWSTER.CAT at >
Rename file C:\VELDRAK\NL\OUTPUT\SALES.VTX to C:\VELDRAK\NL\OUTPUT\SALES.BAK
Copy file C:\VELDRAK\PKG\CATS.LZH>2 to C:\VELDRAK\NL\OUTPUT\SALES.VTX
Copy file C:\VELDRAK\LHA\CRC-NL.BAT to C:\VELDRAK\LHA\CRC-NL.BAK
Add entry to file C:\VELDRAK\LHA\CRC-NL.BAT
Copy file C:\VELDRAK\NL\MU-VTX-1.CAT to C:\VELDRAK\NL\MU-VTX-1.BAK
Replace catalog entry in file C:\VELDRAK\NL\MU-VTX-1.CAT
Copy file C:\VELDRAK\NL\MU-SOR-1.CAT to C:\VELDRAK\NL\MU-SOR-1.BAK
Add entry to catalog file C:\VELDRAK\NL\MU-SOR-1.CAT at <
Rename file C:\VELDRAK\NL\DATA\CARS.DBF to C:\VELDRAK\NL\DATA\CARS.BAK
Copy file C:\VELDRAK\PKG\CATS.LZH>3 to C:\VELDRAK\NL\DATA\CARS.DBF
Update entry in file C:\VELDRAK\LHA\CRC-NL.BAT
Copy file C:\VELDRAK\NL\VELDRAK.CAT to C:\VELDRAK\NL\VELDRAK.BAK
Replace catalog entry in file C:\VELDRAK\NL\VELDRAK.CAT
Copy file C:\VELDRAK\PKG\CATS.LZH>4 to C:\VELDRAK\TOOL.PRG
Add entry to file C:\VELDRAK\LHA\CRC-NL.BAT
Copy file C:\VELDRAK\NL\XANTO.CAT to C:\VELDRAK\NL\XANTO.BAK
Add entry to catalog file C:\VELDRAK\NL\XANTO.CAT at >xtools
Copy file C:\VELDRAK\PKG\CATS.LZH>0 to C:\VELDRAK\NL\README.TXT
Deleting VTX binaries in C:\VELDRAK\NL\OUTPUT\
Delete file C:\VELDRAK\NL\OUTPUT\BIN\SALES.BIN
Delete file C:\VELDRAK\NL\OUTPUT\BIN\STOCK.BIN
Delete file C:\VELDRAK\NL\OUTPUT\LISTS\LIST.BIN
Installation done
Set date/time of C:\VELDRAK\PKG\CATS.LZH
Change directory to C:\VELDRAK\PKG
CATS.LZHMessage  1006 


---------------------------------------

Message  1003 SELECT.LZH
Install package C:\VELDRAK\PKG\SELECT.LZH
Reading installation descriptor
Message  1010 Selections


        Message  1002 SelectionsMessage     0     J
Installing in C:\VELDRAK\, language is NL
Change directory to C:\VELDRAK
Copy file C:\VELDRAK\NL\MU-SEL-1.CAT to C:\VELDRAK\NL\MU-SEL-1.BAK
Append file C:\VELDRAK\PKG\SELECT.LZH>1 to C:\VELDRAK\NL\MU-SEL-1.CAT
Delete file C:\VELDRAK\NL\MU-SOR-1.BAK
Copy file C:\VELDRAK\NL\MU-SOR-1.CAT to C:\VELDRAK\NL\MU-SOR-1.BAK
Append file C:\VELDRAK\PKG\SELECT.LZH>2 to C:\VELDRAK\NL\MU-SOR-1.CAT
Add entry to catalog file C:\VELDRAK\NL\MU-SEL-1.CAT at <sel-b
Add entry to catalog file C:\VELDRAK\NL\MU-SOR-1.CAT at >
Installation done
Set date/time of C:\VELDRAK\PKG\SELECT.LZH
Change directory to C:\VELDRAK\PKG
SELECT.LZHMessage  1006 '
same_transcript install "$SCRATCH/expected" "$SCRATCH/lines"

# The catalogs and the script, line by line.
for file in $(cd "$FIXTURES/expected" && find . -type f | sort); do
    same_file "install ${file#./}" "$FIXTURES/expected/$file" "$VELDRAK/$file"
done
# The backups hold the state before the package that made them.
for file in KX-PLINS FLOWSTER MU-VTX-1 VELDRAK XANTO MU-SEL-1; do
    same_file "install NL/$file.BAK" "$FIXTURES/tree/NL/$file.CAT" "$VELDRAK/NL/$file.BAK"
done
same_file "install LHA/CRC-NL.BAK" "$FIXTURES/tree/LHA/CRC-NL.BAT" "$VELDRAK/LHA/CRC-NL.BAK"
head -n 8 "$FIXTURES/expected/NL/MU-SOR-1.CAT" >"$SCRATCH/sort-after-cats"
sed -n '8,9p' "$FIXTURES/tree/NL/MU-SOR-1.CAT" >>"$SCRATCH/sort-after-cats"
same_file "install NL/MU-SOR-1.BAK" "$SCRATCH/sort-after-cats" "$VELDRAK/NL/MU-SOR-1.BAK"
# The files the installation made and deleted: of the compiled programs only those in
# the immediate subdirectories of the VTX module's directory are gone.
snapshot "$SCRATCH/after"
cut -d' ' -f1 "$SCRATCH/before" >"$SCRATCH/before-names"
cut -d' ' -f1 "$SCRATCH/after" >"$SCRATCH/after-names"
diff "$SCRATCH/before-names" "$SCRATCH/after-names" | grep '^[<>]' >"$SCRATCH/changes"
expect '> ./VELDRAK/LHA/CRC-NL.BAK
> ./VELDRAK/NL/DATA/CARS.BAK
> ./VELDRAK/NL/FLOWSTER.BAK
> ./VELDRAK/NL/KX-PLINS.BAK
> ./VELDRAK/NL/MU-SEL-1.BAK
> ./VELDRAK/NL/MU-SOR-1.BAK
> ./VELDRAK/NL/MU-VTX-1.BAK
< ./VELDRAK/NL/OUTPUT/BIN/SALES.BIN
< ./VELDRAK/NL/OUTPUT/BIN/STOCK.BIN
< ./VELDRAK/NL/OUTPUT/LISTS/LIST.BIN
> ./VELDRAK/NL/OUTPUT/SALES.BAK
> ./VELDRAK/NL/README.TXT
> ./VELDRAK/NL/VELDRAK.BAK
> ./VELDRAK/NL/XANTO.BAK
> ./VELDRAK/TOOL.PRG'
same_transcript "install: files made and deleted" "$SCRATCH/expected" "$SCRATCH/changes"
for file in NL/OUTPUT/SALES.VTX:SALES.VTX NL/DATA/CARS.DBF:CARS.DBF TOOL.PRG:TOOL.PRG NL/README.TXT:README.TXT; do
    same_file "install ${file%%:*}" "$FIXTURES/CATS/${file#*:}" "$VELDRAK/${file%%:*}"
done
same_file "install NL/OUTPUT/SALES.BAK" "$FIXTURES/tree/NL/OUTPUT/SALES.VTX" "$VELDRAK/NL/OUTPUT/SALES.BAK"
same_file "install NL/DATA/CARS.BAK" "$FIXTURES/tree/NL/DATA/CARS.DBF" "$VELDRAK/NL/DATA/CARS.BAK"

# Run again, CATS.LZH is installed already: its file modules are skipped, and its entries
# only module finds every entry in place, so the package counts as installed and nothing
# is changed, not even a backup.
snapshot "$SCRATCH/before"
run again CATS.LZH
package_lines 'Installing in C:\\VELDRAK\\, language is NL' 'CATS.LZHMessage  1006 ' >"$SCRATCH/lines"
expect 'Installing in C:\VELDRAK\, language is NL
Change directory to C:\VELDRAK
Module SALES.VTX is already installed: installation skipped
Module CARS.DBF is already installed: installation skipped
Module TOOL.PRG is already installed: installation skipped
Module README.TXT is already installed: installation skipped
Package is already installed
InsP3: Free memory N [B]
Set date/time of C:\VELDRAK\PKG\CATS.LZH
Change directory to C:\VELDRAK\PKG
CATS.LZHMessage  1006 '
same_transcript again "$SCRATCH/expected" "$SCRATCH/lines"
snapshot "$SCRATCH/after"
same_transcript "again tree" "$SCRATCH/before" "$SCRATCH/after"

# A damaged first member (README.TXT, the last module's file): its copy fails after every
# catalog and script edit of the package, and the undo leaves the tree byte-identical.
new_tree
damage_first_crc "$PKG/CATS.LZH"
snapshot "$SCRATCH/before"
run damaged CATS.LZH
for line in 'Add entry to catalog file C:\VELDRAK\NL\XANTO.CAT at >xtools' \
    'ERROR - Fatal error found during installation' 'UNDO THE INSTALLATION!' \
    'Installation terminated and undone'; do
    grep -qxF "$line" "$SCRATCH/actual" || fail "damaged: no line '$line'"
done
snapshot "$SCRATCH/after"
same_transcript "damaged tree" "$SCRATCH/before" "$SCRATCH/after"

e2e_finish "catalog package"
