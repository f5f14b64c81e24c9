#!/usr/bin/env bash
# The package check for authors as a process: the example packages are judged sound with
# their modules, destinations, catalog entries and Crc keys shown; packages that jlha made
# wrong, damaged members, faulty descriptors and bad arguments end with exit code 2 and say
# why. No run needs a configuration, a tree or DOS_DRIVE_C, and none changes a file.
# Usage: bash package_check.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_require jlha
e2e_init "$1" package-check
unset DOS_DRIVE_C

PACKAGES="$SCRATCH/packages"
cp -r "$2/examples/veldrak/PACKAGES" "$PACKAGES"

# check <name> <expected exit code> <directory> <arguments...>: the program with the
# arguments, run in the directory; the transcript in $SCRATCH/out. Every file below the
# scratch directory stays as it was.
check() {
    local name=$1 want=$2 dir=$3 rc before
    shift 3
    : >"$SCRATCH/out"
    before=$(find "$SCRATCH" -path "$SCRATCH/out" -prune -o -printf '%p %s %T@ %m\n' | sort)
    (cd "$dir" && timeout 20 "$KEM" "$@" </dev/null >"$SCRATCH/out" 2>&1)
    rc=$?
    [[ $rc -eq $want ]] || fail "$name: exit code $rc, not $want: $(cat -v "$SCRATCH/out")"
    [[ "$(find "$SCRATCH" -path "$SCRATCH/out" -prune -o -printf '%p %s %T@ %m\n' | sort)" == "$before" ]] ||
        fail "$name: a file was changed, created or deleted"
}

# shows <name> <line>...: the transcript holds every line.
shows() {
    local name=$1 line
    shift
    for line in "$@"; do
        grep -qxF -- "$line" "$SCRATCH/out" || fail "$name: no line \"$line\": $(cat -v "$SCRATCH/out")"
    done
}

# crc_key <file>: the value of a Crc key for the file.
crc_key() {
    python3 -c 'import binascii, sys, zlib
data = open(sys.argv[1], "rb").read()
print("%04X,%08X" % (binascii.crc_hqx(data, 0), zlib.crc32(data) & 0xFFFFFFFF))' "$1"
}

# The example packages, also from another directory and as /CHECK.
check letters 0 "$PACKAGES" --check LETTERS.LZH
mkdir -p "$SCRATCH/members"
(cd "$SCRATCH/members" && jlha xq "$PACKAGES/LETTERS.LZH" >/dev/null 2>&1)
shows letters 'Archive C:\LETTERS.LZH: 8 members' '[MODULE-1]  PROGRAM  ADD' \
    "  LETTERS.PRG  Crc=$(crc_key "$SCRATCH/members/LETTERS.PRG")" \
    '  GB  -> C:\VELDRAK\LETTERS.PRG' '  NL  -> C:\VELDRAK\NL\OUTPUT\LETTERS.LST' \
    '  D  CUMBRELS.CAT < C:\VELDRAK\D\LETTERS.DEF,Brief' 'The package is sound.'
check reports 0 "$SCRATCH" --check packages/REPORTS.LZH gb
shows reports '[MODULE-3]  SELECT  APPEND' '  GB  -> C:\VELDRAK\GB\MU-SEL-1.CAT' \
    '  not installed in these languages'
check update 0 "$PACKAGES" /CHECK UPDATE.LZH 3.0B GB
shows update '[MODULE-5]  DEFAULT  REPLACE  (catalog entries only)' \
    '  GB  -> C:\VELDRAK\GB\NEWS\NEWS30B.DOC'
check oldlists-3.0B 2 "$PACKAGES" --check OLDLISTS.LZH
shows oldlists-3.0B 'ERROR - The package is not for Veldrak 3.0B' '  not installed on Veldrak 3.0B' \
    'The package has faults.'
check oldlists-2.3C 0 "$PACKAGES" --check OLDLISTS.LZH 2.3C

# What the README promises authors: a catalog-only module replaces whatever Action says; an
# empty Version or Language disables a module; the key of a DATA module is its path without
# the extension.
rules="$SCRATCH/rules"
mkdir -p "$rules"
write_ini "$rules/RULES.INI" '[Package]' 'Name=Rules' '[Veldrak]' 'Language=GB' '[Module-1]' \
    'Action=ADD' 'Catalog0=GB:KX-PLINS.CAT:x,y' '[Module-2]' 'Name=R.TXT' 'Version=' \
    '[Module-3]' 'Name=R.TXT' 'Language=' '[Module-4]' 'Name=R.DBF' 'Type=DATA' \
    'Catalog0=GB:VELDRAK.CAT:#FullModuleName!,Cars'
echo r >"$rules/R.TXT"
echo r >"$rules/R.DBF"
(cd "$rules" && jlha a0o5q RULES.LZH RULES.INI R.TXT R.DBF >/dev/null 2>&1) || fail "jlha failed"
rm "$rules/R.TXT" "$rules/R.DBF" "$rules/RULES.INI"
check rules 0 "$rules" --check RULES.LZH
shows rules '[MODULE-1]  DEFAULT  REPLACE  (catalog entries only)' '  GB  KX-PLINS.CAT > x,y' \
    '[MODULE-2]  DEFAULT  UPDATE' '  not installed on Veldrak 3.0B' '[MODULE-3]  DEFAULT  UPDATE' \
    '  not installed in these languages' '  GB  VELDRAK.CAT > C:\VELDRAK\GB\DATA\R,Cars'

# Made wrong by jlha: its default header level 2, a damaged member, no descriptor.
work="$SCRATCH/work"
mkdir -p "$work"
write_ini "$work/P.INI" '[Package]' 'Name=Check' '[Veldrak]' 'Language=GB' '[Module-1]' \
    'Name=A.TXT' 'Type=TXT' 'Crc=1234,12345678' 'Colour=red' '[Module-2]' 'Name=GONE.TXT' \
    '[Module-3]' 'Type=SELECT' 'Catalog0=GB:NOSUCH.CAT:x' \
    '[Module-4]' 'Name=A.TXT' 'Type=INI' 'Action=APPEND' 'NewName=X.INI' 'Crc='
printf 'line of text %.0s\n' {1..40} >"$work/A.TXT"
(cd "$work" && jlha aq L2.LZH P.INI A.TXT && jlha a0o5q P.LZH P.INI A.TXT &&
    cp P.LZH DAMAGED.LZH && jlha a0o5q NOINI.LZH A.TXT) >/dev/null 2>&1 || fail "jlha failed"
damage_first_crc "$work/DAMAGED.LZH"

check level-2 2 "$work" --check L2.LZH
shows level-2 'ERROR - C:\L2.LZH is not an LHA archive that this program reads' \
    'ERROR -   Unsupported header level 2.' \
    'ERROR -   Make packages with header level 0 and -lh5-: jlha a0o5 NAME.LZH FILES'
check damaged 2 "$work" --check DAMAGED.LZH
shows damaged 'ERROR - Member 0 P.INI is damaged: its CRC does not match'
check no-descriptor 2 "$work" --check NOINI.LZH
shows no-descriptor 'ERROR - No installation descriptor NOINI.INI in C:\NOINI.LZH'
check missing 2 "$work" --check ABSENT.LZH
shows missing 'ERROR - Archive C:\ABSENT.LZH does not exist'

# A descriptor with faults: every one is reported, the modules are still shown.
check descriptor 2 "$work" --check P.LZH GB D
shows descriptor 'ERROR - INI line 9: Unrecognised field name "Colour"' \
    "ERROR - near INI line 8 : Checksums don't match, they are \"$(crc_key "$work/A.TXT" | tr , ' ')\"" \
    'ERROR - GONE.TXT is neither in the package nor beside it' \
    'ERROR - near INI line 14 : Unknown catalog file name : NOSUCH.CAT' \
    "ERROR - near INI line 20 : no CRC's needed" \
    'ERROR - The package is not for language D' '[MODULE-1]  TXT  UPDATE' 'The package has faults.'

# Arguments: a name that is no DOS name, a word that is neither version nor language.
check long-name 2 "$work" --check long-archive-name.lzh
shows long-name 'ERROR - The package archive needs a DOS file name (8.3): long-archive-name.lzh'
check bad-argument 2 "$PACKAGES" --check LETTERS.LZH 4.0
shows bad-argument 'ERROR - Neither a Veldrak version (2.3A ... 3.0B) nor a language (D, GB, NL): 4.0'
check no-archive 2 "$PACKAGES" --check
shows no-archive 'ERROR - Name the package archive to check: --check PACKAGE.LZH [VERSION] [LANGUAGE...]'

e2e_finish "package check"
