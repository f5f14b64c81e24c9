#!/usr/bin/env bash
# The bundled example tree and packages that ./demo.sh runs, unattended (standard input at its
# end, so every question takes its default answer): in each language the message file loads
# (accents given as character escapes), the three packages for 3.0B install and the one for 2.3
# does not, and the record file lists the three. In GB the whole screen transcript is compared,
# and the catalogs, the CRC script and the files show what the packages did.
# Usage: bash example_tree.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" example
source_dir=$2
tree=$SCRATCH/C/VELDRAK
PACKAGES=(LETTERS.LZH REPORTS.LZH UPDATE.LZH OLDLISTS.LZH)

# run_demo <language>: lays out the example tree as ./demo.sh does (every file dated before the
# packages' files) with its configuration, and runs kem there with no input.
run_demo() {
    rm -rf "$SCRATCH/C"
    mkdir -p "$SCRATCH/C"
    cp -r "$source_dir/examples/veldrak" "$tree"
    find "$tree" -exec touch -d '2000-01-01 12:00:00' {} +
    local files
    files=$(IFS=,; echo "${PACKAGES[*]}")
    write_ini "$tree/KEM.INI" '[Veldrak]' 'Version=3.0B' "Language=$1" \
        '[Quom]' 'Format=1' 'SourceDir=C:\VELDRAK\PACKAGES\' "Files=$files" \
        'LogFile1=C:\VELDRAK\KEM.LOG' 'LogFile2=C:\VELDRAK\PACKAGES.LST'
    local code=0
    (cd "$tree" && DOS_DRIVE_C="$SCRATCH/C" "$KEM" </dev/null >"$SCRATCH/out" 2>&1) || code=$?
    [[ $code -eq 0 ]] || fail "$1: exit code $code"
    grep -q '^ERROR - ' "$SCRATCH/out" && fail "$1: an error line"
}

# check_language <language> <installed> <not installed> <other versions> <three summary lines>
# <three record comments>: the outcome lines, the summary (centred, compared without leading
# blanks) and the record file (after its time stamps).
check_language() {
    local language=$1 installed=$2 not_installed=$3 other_versions=$4
    shift 4
    run_demo "$language"
    printf '%s\n' "LETTERS.LZH$installed" "REPORTS.LZH$installed" "UPDATE.LZH$installed" \
        "OLDLISTS.LZH$not_installed" "$other_versions" >"$SCRATCH/expected"
    grep -A1 -E '^[A-Z]+\.LZH ' "$SCRATCH/out" | grep -v -x -e '--' -e '' >"$SCRATCH/actual"
    same_transcript "$language outcome lines" "$SCRATCH/expected" "$SCRATCH/actual"
    printf '%s\n' "$1" "$2" "$3" "" >"$SCRATCH/expected"
    tail -n 4 "$SCRATCH/out" | sed 's/^ *//' >"$SCRATCH/actual"
    same_transcript "$language summary" "$SCRATCH/expected" "$SCRATCH/actual"
    printf '%s\n' " LETTERS.LZH $4" " REPORTS.LZH $5" "  UPDATE.LZH $6" >"$SCRATCH/expected"
    grep -q -v -E '^[0-9]{8} [0-9]{6} ' "$tree/PACKAGES.LST" &&
        fail "$language: a record line without its time stamp"
    cut -c 17- "$tree/PACKAGES.LST" | tr -d '\r' >"$SCRATCH/actual"
    same_transcript "$language record" "$SCRATCH/expected" "$SCRATCH/actual"
}

check_language NL ' is geïnstalleerd.' ' is niet geïnstalleerd.' \
    'Het is bedoeld voor andere Veldrak-versies.' \
    'Er zijn 3 pakketten geïnstalleerd.' 'Bedankt dat u Veldrak bijwerkt.' \
    'Druk op een toets om af te sluiten.' \
    'Briefsjablonen, een briefprogramma en de handleiding.' \
    'Rapporten met selecties, sorteringen en printerinstellingen.' \
    'Bijgewerkte hulp- en leesmij-bestanden, en het nieuws.'
check_language D ' ist installiert.' ' wurde nicht installiert.' \
    'Es ist für andere Veldrak-Versionen bestimmt.' \
    'Es wurden 3 Pakete installiert.' 'Danke, dass Sie Veldrak aktuell halten.' \
    'Eine beliebige Taste drücken, um zu beenden.' \
    'Briefvorlagen, ein Briefprogramm und sein Handbuch.' \
    'Berichte mit Auswahlen, Sortierungen und Druckereinstellungen.' \
    'Aktualisierte Hilfe- und Liesmich-Dateien und die Neuigkeiten.'
check_language GB ' is installed.' ' is not installed.' 'It is meant for other Veldrak versions.' \
    '3 packages were installed.' 'Thank you for keeping Veldrak up to date.' \
    'Press any key to finish.' \
    'Letter templates, a letter program and its manual.' \
    'Reports with selections, sort orders and printer settings.' \
    'Updated help and read-me files, and what is new.'

# The last run, GB, in full: with a log file open the screen shows the package headers,
# comments, questions and outcome lines.
cat >"$SCRATCH/expected" <<'EOF'
KEM : Veldrak Installation Tool, v 1.19
Package LETTERS.LZH
Package : Letter writing kit
Version : 2.1
Author  : Veldrak examples
Date    : 2001-02-03

Letter templates, a letter program and its manual.
Installs into the Veldrak directory and every language directory.


   Install package Letter writing kit, version 2.1?    Y
LETTERS.LZH is installed.


---------------------------------------

Package REPORTS.LZH
Package : Report designer
Version : 1.4
Author  : Veldrak examples
Date    : 2001-02-03

Reports with selections, sort orders and printer settings.


     Install package Report designer, version 1.4?    Y
REPORTS.LZH is installed.


---------------------------------------

Package UPDATE.LZH
Package : Veldrak 3.0B update
Version : 3.0B-1
Author  : Veldrak examples
Date    : 2001-02-03

Updated help and read-me files, and what is new.


 Install package Veldrak 3.0B update, version 3.0B-1?    Y
UPDATE.LZH is installed.


---------------------------------------

Package OLDLISTS.LZH
Package : Lists for Veldrak 2.3
Version : 1.0

OLDLISTS.LZH is not installed.
It is meant for other Veldrak versions.

                    3 packages were installed.
            Thank you for keeping Veldrak up to date.
                     Press any key to finish.

EOF
same_transcript "GB transcript" "$SCRATCH/expected" "$SCRATCH/out"

# entries <file> <line>...: the lines of a file of the GB tree after its 7 header lines.
entries() {
    local file=$1
    shift
    printf '%s\n' "$@" >"$SCRATCH/expected"
    tail -n +8 "$tree/$file" | tr -d '\r' >"$SCRATCH/actual"
    same_transcript "$file" "$SCRATCH/expected" "$SCRATCH/actual"
}
# Added after the last entry, after the last line holding a text, before the first entry,
# before the first line holding a text; appended; replaced.
entries GB/XANTO.CAT '..\VELDRAK.EXE,Standard' '..\LETTERS.PRG,Letter writing'
entries GB/BAR-VTX.CAT 'OUTPUT\STANDARD.VTX,Standard' 'OUTPUT\REPORT.VTX,Customer report'
entries GB/CUMBRELS.CAT 'LETTERS.DEF,Letter' 'STANDARD.DEF,Standard'
entries GB/MU-LST-1.CAT 'OUTPUT\LETTERS.LST,Letter addresses' 'OUTPUT\STANDARD.LST,Address list'
entries GB/MU-DOC.CAT 'NEWS\NEWS30B.DOC,What is new in 3.0B' 'README.TXT,Read me first' \
    'LETTERS.DOC,Letters: manual'
entries GB/MU-SEL-1.CAT 'ALL,All' 'ACTIVE,Active customers'
entries GB/VELDRAK.CAT 'DATA\VELDRAK,Customers' 'DATA\REPORTS,Reports'
entries GB/KX-PLINS.CAT '..\VELDRAK.HLP,Help (F2: what is new)'

# The CRC script: lines added for LETTERS.PRG (given checksums), LETTERS.DOC, REPORT.PRN and
# REPORT.PR2, updated for VELDRAK.HLP and README.TXT, in the script's order.
printf '%s\n' '..\LETTERS.PRG' '..\VELDRAK.EXE' '..\VELDRAK.HLP' '..\GB\LETTERS.DOC' \
    '..\GB\README.TXT' '..\GB\DATA\VELDRAK.DBF' '..\GB\PRINTER\REPORT.PRN' \
    '..\GB\PRINTER\STANDARD.PRN' '..\GB\WEBSITE\INDEX.PR2' '..\GB\WEBSITE\REPORT.PR2' \
    >"$SCRATCH/expected"
awk '/^CALC-CRC / { print $2 }' "$tree/LHA/CRC-GB.BAT" >"$SCRATCH/actual"
same_transcript "CRC-GB.BAT" "$SCRATCH/expected" "$SCRATCH/actual"
for file in VELDRAK.HLP GB/README.TXT; do
    grep -qF "$(grep -F "..\\${file//\//\\}" "$source_dir/examples/veldrak/LHA/CRC-GB.BAT")" \
        "$tree/LHA/CRC-GB.BAT" && fail "CRC-GB.BAT: the line of $file was not updated"
done

# Files: installed into every language, replaced with a backup, a directory of its own, the
# compiled reports cleaned up, the Perl-only module left out.
for file in LETTERS.PRG D/LETTERS.DOC NL/OUTPUT/LETTERS.BLK GB/DATA/REPORTS.DBF \
    GB/PRINTER/REPORT.PRN GB/WEBSITE/REPORT.PR2 GB/NEWS/NEWS30B.DOC; do
    [[ -f $tree/$file ]] || fail "$file was not installed"
done
cmp -s "$tree/VELDRAK.BAK" "$source_dir/examples/veldrak/VELDRAK.HLP" ||
    fail "VELDRAK.BAK is not the help file replaced"
cmp -s "$tree/GB/README.BAK" "$source_dir/examples/veldrak/GB/README.TXT" ||
    fail "GB/README.BAK is not the README.TXT updated"
[[ $(tail -n 2 "$tree/GB/OUTPUT/LAYOUTS.INI" | tr -d '\r') == $'[Report designer]\nColumns=80' ]] ||
    fail "LAYOUTS.INI: the report settings were not appended"
[[ -e $tree/GB/OUTPUT/COMPILED/STANDARD.BIN ]] && fail "the compiled report was not deleted"
[[ -e $tree/REPPERL.PRG ]] && fail "the Perl-only module was installed without Perl"

# Every numbered text the program asks for is in each language's message file.
numbers=$(grep -rhoE 'MessageText\([A-Za-z_.]+, [0-9]+\)' "$source_dir/src" | grep -oE '[0-9]+\)$' |
    tr -d ')' | sort -un)
[[ -n $numbers ]] || fail "no MessageText calls found in $source_dir/src"
for language in D GB NL; do
    for number in $numbers; do
        grep -qaE "^[[:space:]]*$number " "$source_dir/examples/veldrak/$language/KEM.TXT" ||
            fail "$language/KEM.TXT has no message $number"
    done
done
e2e_finish "example tree"
