#!/usr/bin/env bash
# Makes the package archives of the example tree in examples/veldrak/PACKAGES/ with jlha
# (Debian jlha-utils, header level 0, -lh5-) and checks them with lhasa. Together they use
# every module type and action, catalog entries at every kind of relative location, and
# CALC-CRC lines with given and computed checksums:
#   LETTERS.LZH   PROGRAM, DEF, DOC, TXT, PTM, LST, BLK; ADD, REPLACE, UPDATE; Crc given
#   REPORTS.LZH   VTX (compiled reports cleaned up), SELECT, SORT and INI appended, PRN, PR2,
#                 DATA; modules for one language, a version list and a condition
#   UPDATE.LZH    DEFAULT replacing the help file, TXT updating README.TXT, a catalog-only
#                 module replacing entries, a DOC into a directory of its own
#   OLDLISTS.LZH  for Veldrak 2.3 only: not installed on the 3.0B tree
# Member files are dated 2001-02-03, after the tree's files (./demo.sh dates those
# 2000-01-01), so the UPDATE modules update. The descriptors' comments hold accented
# letters in code page 437.
#
#   tools/make_demo_packages.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/examples/veldrak/PACKAGES
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# lines <file> <line>...: the lines with CR LF line ends.
lines() {
    local file=$1
    shift
    printf '%s\r\n' "$@" >"$file"
}

# crc <file>: "CRC-16,CRC-32" of the file as a descriptor's Crc key gives them.
crc() {
    python3 -c 'import binascii, sys, zlib
data = open(sys.argv[1], "rb").read()
print("%04X,%08X" % (binascii.crc_hqx(data, 0), zlib.crc32(data) & 0xFFFFFFFF))' "$1"
}

# archive <base name> <member>...: <base>.LZH from <base>.INI and the members, dated and
# checked, into the package directory.
archive() {
    local base=$1
    shift
    touch -d '2001-02-03 04:05:06' "$base.INI" "$@"
    rm -f "$base.LZH"
    jlha a0o5 "$base.LZH" "$base.INI" "$@" >/dev/null
    lhasa t "$base.LZH" >/dev/null
    cp "$base.LZH" "$out/$base.LZH"
    echo "made $out/$base.LZH"
}

mkdir -p "$work/LETTERS" "$work/REPORTS" "$work/UPDATE" "$work/OLDLISTS"

cd "$work/LETTERS"
printf 'MZ letter writing program\r\n' >LETTERS.PRG
lines LETTERS.DEF '[Letter]' 'Fields=Name,Street,City' 'Template=LETTERS.PTM'
lines LETTERS.DOC 'Letter writing kit' '' 'Choose Letters in the Start menu, pick a template' \
    'and a list of addresses, and print.'
lines LETTERS.TXT 'Letter writing kit 2.1: letter templates and address lists.'
lines LETTERS.PTM '#Name#' '#Street#' '#City#' '' 'Dear #Name#,'
lines LETTERS.LST 'Name;Street;City'
lines LETTERS.BLK 'With kind regards,'
lines LETTERS.INI '[Package]' 'Name=Letter writing kit' 'Version=2.1' 'Author=Veldrak examples' \
    'Date=2001-02-03' 'Format=1' \
    '[Veldrak]' 'Version=ALL' 'Language=ALL' 'Action=CONTINUE' \
    '[Comment-GB]' '1=Letter templates, a letter program and its manual.' \
    '2=Installs into the Veldrak directory and every language directory.' \
    '[Comment-D]' $'1=Briefvorlagen, ein Briefprogramm und sein Handbuch.' \
    $'2=Wird in das Veldrak-Verzeichnis und in jedes Sprachverzeichnis installiert.' \
    '[Comment-NL]' '1=Briefsjablonen, een briefprogramma en de handleiding.' \
    $'2=Wordt in de Veldrak-map en in elke taalmap ge\x8bnstalleerd.' \
    '[Module-1]' 'Name=LETTERS.PRG' 'Type=PROGRAM' 'Action=ADD' "Crc=$(crc LETTERS.PRG)" \
    'Catalog0=D:XANTO.CAT:..\LETTERS.PRG,Briefe schreiben' \
    'Catalog1=GB:XANTO.CAT:..\LETTERS.PRG,Letter writing' \
    'Catalog2=NL:XANTO.CAT:..\LETTERS.PRG,Brieven schrijven' \
    '[Module-2]' 'Name=LETTERS.DEF' 'Type=DEF' \
    'Catalog0=D:CUMBRELS.CAT<:#FullModuleName!,Brief' \
    'Catalog1=GB:CUMBRELS.CAT<:#FullModuleName!,Letter' \
    'Catalog2=NL:CUMBRELS.CAT<:#FullModuleName!,Brief' \
    '[Module-3]' 'Name=LETTERS.DOC' 'Type=DOC' 'Action=ADD' 'Crc=' \
    'Catalog0=D:MU-DOC.CAT>README:#FullModuleName!,Briefe: Handbuch' \
    'Catalog1=GB:MU-DOC.CAT>README:#FullModuleName!,Letters: manual' \
    'Catalog2=NL:MU-DOC.CAT>README:#FullModuleName!,Brieven: handleiding' \
    '[Module-4]' 'Name=LETTERS.TXT' 'Type=TXT' 'Action=REPLACE' \
    '[Module-5]' 'Name=LETTERS.PTM' 'Type=PTM' 'Action=UPDATE' \
    '[Module-6]' 'Name=LETTERS.LST' 'Type=LST' \
    'Catalog0=D:MU-LST-1.CAT<STANDARD:#FullModuleName!,Briefadressen' \
    'Catalog1=GB:MU-LST-1.CAT<STANDARD:#FullModuleName!,Letter addresses' \
    'Catalog2=NL:MU-LST-1.CAT<STANDARD:#FullModuleName!,Briefadressen' \
    '[Module-7]' 'Name=LETTERS.BLK' 'Type=BLK' \
    'Catalog0=D:BAR-BLK.CAT:#FullModuleName!,Gru'$'\xe1''formel' \
    'Catalog1=GB:BAR-BLK.CAT:#FullModuleName!,Closing' \
    'Catalog2=NL:BAR-BLK.CAT:#FullModuleName!,Afsluiting' \
    'Catalog3=D:DOM-BLK.CAT>:#FullModuleName!,Gru'$'\xe1''formel' \
    'Catalog4=GB:DOM-BLK.CAT>:#FullModuleName!,Closing' \
    'Catalog5=NL:DOM-BLK.CAT>:#FullModuleName!,Afsluiting'
archive LETTERS LETTERS.PRG LETTERS.DEF LETTERS.DOC LETTERS.TXT LETTERS.PTM LETTERS.LST \
    LETTERS.BLK

cd "$work/REPORTS"
lines REPORT.VTX 'REPORT "Customers"' 'FROM DATA\VELDRAK' 'PRINT Name, City'
lines SEL-D.TXT 'AKTIV,Aktive Kunden'
lines SEL-GB.TXT 'ACTIVE,Active customers'
lines SEL-NL.TXT 'ACTIEF,Actieve klanten'
lines SORT.TXT 'ZIP,ZIP'
lines REPORT.INI '[Report designer]' 'Columns=80'
lines REPORT.PRN 'Printer=Report' 'Lines=72'
lines REPORT.PR2 '<html><body>#Report#</body></html>'
lines REPORTS.DBF 'Report;Columns'
printf '#!perl\r\nprint "report\\n";\r\n' >REPPERL.PRG
lines REPORTS.INI '[Package]' 'Name=Report designer' 'Version=1.4' 'Author=Veldrak examples' \
    'Date=2001-02-03' \
    '[Veldrak]' 'Version=3.0A,3.0B' 'Language=ALL' \
    '[Comment-GB]' '1=Reports with selections, sort orders and printer settings.' \
    '[Comment-D]' $'1=Berichte mit Auswahlen, Sortierungen und Druckereinstellungen.' \
    '[Comment-NL]' '1=Rapporten met selecties, sorteringen en printerinstellingen.' \
    '[Module-1]' 'Name=REPORT.VTX' 'Type=VTX' 'Version=3.0A,3.0B' \
    'Catalog0=D:MU-VTX-1.CAT:#FullModuleName!,Kundenbericht' \
    'Catalog1=GB:MU-VTX-1.CAT:#FullModuleName!,Customer report' \
    'Catalog2=NL:MU-VTX-1.CAT:#FullModuleName!,Klantenrapport' \
    'Catalog3=D:BAR-VTX.CAT>STANDARD:#FullModuleName!,Kundenbericht' \
    'Catalog4=GB:BAR-VTX.CAT>STANDARD:#FullModuleName!,Customer report' \
    'Catalog5=NL:BAR-VTX.CAT>STANDARD:#FullModuleName!,Klantenrapport' \
    '[Module-2]' 'Name=SEL-D.TXT' 'NewName=MU-SEL-1.CAT' 'Type=SELECT' 'Action=APPEND' \
    'Language=D' \
    '[Module-3]' 'Name=SEL-GB.TXT' 'NewName=MU-SEL-1.CAT' 'Type=SELECT' 'Action=APPEND' \
    'Language=GB' \
    '[Module-4]' 'Name=SEL-NL.TXT' 'NewName=MU-SEL-1.CAT' 'Type=SELECT' 'Action=APPEND' \
    'Language=NL' \
    '[Module-5]' 'Name=SORT.TXT' 'NewName=MU-SOR-1.CAT' 'Type=SORT' 'Action=APPEND' \
    '[Module-6]' 'Name=REPORT.INI' 'NewName=LAYOUTS.INI' 'Type=INI' 'Action=APPEND' \
    '[Module-7]' 'Name=REPORT.PRN' 'Type=PRN' 'Crc=' \
    'Catalog0=D:DUST.CAT:#FullModuleName!,Berichtdrucker' \
    'Catalog1=GB:DUST.CAT:#FullModuleName!,Report printer' \
    'Catalog2=NL:DUST.CAT:#FullModuleName!,Rapportprinter' \
    '[Module-8]' 'Name=REPORT.PR2' 'Type=PR2' 'Crc=' \
    '[Module-9]' 'Name=REPORTS.DBF' 'Type=DATA' \
    'Catalog0=D:VELDRAK.CAT>:DATA\REPORTS,Berichte' \
    'Catalog1=GB:VELDRAK.CAT>:DATA\REPORTS,Reports' \
    'Catalog2=NL:VELDRAK.CAT>:DATA\REPORTS,Rapporten' \
    '[Module-10]' 'Name=REPPERL.PRG' 'Type=PROGRAM' 'Condition=Perl'
archive REPORTS REPORT.VTX SEL-D.TXT SEL-GB.TXT SEL-NL.TXT SORT.TXT REPORT.INI REPORT.PRN \
    REPORT.PR2 REPORTS.DBF REPPERL.PRG

cd "$work/UPDATE"
lines VELDRAK.HLP 'Veldrak 3.0B help, updated' '' 'F1 shows this help in every window.' \
    'F2 shows what is new.'
lines READ-D.TXT 'Veldrak 3.0B, deutsche Ausgabe, aktualisiert' '' \
    'Die Hilfe ist unter F1 zu finden, Neues unter F2.'
lines READ-GB.TXT 'Veldrak 3.0B, English edition, updated' '' \
    'Press F1 for help and F2 for what is new.'
lines READ-NL.TXT 'Veldrak 3.0B, Nederlandse uitgave, bijgewerkt' '' \
    'Druk op F1 voor hulp en op F2 voor het nieuws.'
lines NEWS.DOC 'What is new in Veldrak 3.0B' '' 'F2 shows this text.'
lines UPDATE.INI '[Package]' 'Name=Veldrak 3.0B update' 'Version=3.0B-1' \
    'Author=Veldrak examples' 'Date=2001-02-03' \
    '[Veldrak]' 'Version=3.0B' 'Language=ALL' 'Action=RESTART' \
    '[Comment-GB]' '1=Updated help and read-me files, and what is new.' \
    '[Comment-D]' $'1=Aktualisierte Hilfe- und Liesmich-Dateien und die Neuigkeiten.' \
    '[Comment-NL]' '1=Bijgewerkte hulp- en leesmij-bestanden, en het nieuws.' \
    '[Module-1]' 'Name=VELDRAK.HLP' 'Type=DEFAULT' 'Action=REPLACE' 'Crc=' \
    '[Module-2]' 'Name=READ-D.TXT' 'NewName=README.TXT' 'Type=TXT' 'Language=D' 'Crc=' \
    '[Module-3]' 'Name=READ-GB.TXT' 'NewName=README.TXT' 'Type=TXT' 'Language=GB' 'Crc=' \
    '[Module-4]' 'Name=READ-NL.TXT' 'NewName=README.TXT' 'Type=TXT' 'Language=NL' 'Crc=' \
    '[Module-5]' 'Type=DEFAULT' \
    'Catalog0=D:KX-PLINS.CAT:..\VELDRAK.HLP,Hilfe (F2: Neues)' \
    'Catalog1=GB:KX-PLINS.CAT:..\VELDRAK.HLP,Help (F2: what is new)' \
    'Catalog2=NL:KX-PLINS.CAT:..\VELDRAK.HLP,Hulp (F2: nieuws)' \
    '[Module-6]' 'Name=NEWS.DOC' 'NewName=#VeldrakLanguage!\NEWS\NEWS30B.DOC' 'Type=DOC' \
    'Catalog0=D:MU-DOC.CAT<README:#FullModuleName!,Neues in 3.0B' \
    'Catalog1=GB:MU-DOC.CAT<README:#FullModuleName!,What is new in 3.0B' \
    'Catalog2=NL:MU-DOC.CAT<README:#FullModuleName!,Nieuw in 3.0B'
archive UPDATE VELDRAK.HLP READ-D.TXT READ-GB.TXT READ-NL.TXT NEWS.DOC

cd "$work/OLDLISTS"
lines OLDLISTS.LST 'Name;City'
lines OLDLISTS.INI '[Package]' 'Name=Lists for Veldrak 2.3' 'Version=1.0' \
    '[Veldrak]' 'Version=2.3A,2.3B,2.3C' 'Language=ALL' \
    '[Comment-GB]' '1=Address lists for the older Veldrak 2.3.' \
    '[Comment-D]' $'1=Adresslisten f\x81r das \x84ltere Veldrak 2.3.' \
    '[Comment-NL]' '1=Adreslijsten voor het oudere Veldrak 2.3.' \
    '[Module-1]' 'Name=OLDLISTS.LST' 'Type=LST' \
    'Catalog0=D:LUN-LST.CAT:#FullModuleName!,Adressen' \
    'Catalog1=GB:LUN-LST.CAT:#FullModuleName!,Addresses' \
    'Catalog2=NL:LUN-LST.CAT:#FullModuleName!,Adressen'
archive OLDLISTS OLDLISTS.LST
