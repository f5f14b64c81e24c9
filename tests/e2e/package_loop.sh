#!/usr/bin/env bash
# The package loop of the whole program in transcript mode, on packages made by jlha: a
# package whose descriptor has errors reports them all in one pass and is not installed;
# a valid one is installed; under Trace the descriptor is removed again.
# Usage: bash package_loop.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" loop

PKG="$SCRATCH/C/VELDRAK/PKG"

# make_package <archive> <descriptor name> <descriptor lines...>: an archive in PKG holding
# the descriptor and the module file A.TXT ("123456789").
make_package() {
    local archive=$1 descriptor=$2
    shift 2
    local work="$SCRATCH/work"
    rm -rf "$work"
    mkdir -p "$work"
    write_ini "$work/$descriptor" "$@"
    printf '123456789' >"$work/A.TXT"
    (cd "$work" && jlha a0o5 "$archive" "$descriptor" A.TXT >/dev/null 2>&1) ||
        fail "jlha could not make $archive"
    mv "$work/$archive" "$PKG/"
    rm -rf "$work"
}

# run <name> [switches...]: the program in C:\VELDRAK with the configuration naming
# BAD.LZH and GOOD.LZH; the transcript in $SCRATCH/actual.
run() {
    local name=$1
    shift
    write_ini "$SCRATCH/C/VELDRAK/KEM.INI" '[Veldrak]' 'Version=3.0B-P2' 'Language=GB' \
        '[Quom]' 'Format=1' 'SourceDir=C:\VELDRAK\PKG\' 'Files=BAD.LZH,GOOD.LZH'
    local rc
    (cd "$SCRATCH/C/VELDRAK" && DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$KEM" "$@" \
        </dev/null >"$SCRATCH/actual")
    rc=$?
    normalise_memory "$SCRATCH/actual"
    [[ $rc -eq 0 ]] || fail "$name: exit code $rc"
}

new_veldrak_tree NL GB
make_package BAD.LZH bad.ini '[Package]' 'Format=2' '[Veldrak]' 'Version=3.0B-P3' \
    '[Module-2]' 'Name=A.TXT' 'Type=TXT' 'Version=3.0B-P2' 'Crc=1A2B 0011AABB' \
    '[Module-1]' 'Name=A.SEL' 'Type=SELECT' 'Action=APPEND' 'NewName=MU-SEL-P.CAT' 'Catalog0=NL:NOPE.CAT:x'
make_package GOOD.LZH GOOD.INI '[Package]' 'Name=Good' '[Veldrak]' 'Version=3.0B' \
    'Language=GB NL' '[Comment-GB]' '1=A good package' '[Module-1]' 'Name=A.TXT' 'Type=TXT' \
    'Crc=31C3 CBF43926'

run errors
expect "$BANNER
Change directory to C:\\VELDRAK\\PKG
Message  1003 BAD.LZH
InsPs: Free memory N [B]
Install package C:\\VELDRAK\\PKG\\BAD.LZH
Reading installation descriptor
ERROR - near INI line 1 : [PACKAGE]: no name specified
ERROR - near INI line 2 : unsupported format version : 2
ERROR - near INI line 14 : Wrong catalog file for current VELDRAK version or current module type
ERROR - near INI line 15 : Unknown catalog file name : NOPE.CAT
ERROR - near INI line 8 : A patchlevel is used which is not defined in [Veldrak]
ERROR - near INI line 9 : Checksums don't match, they are \"31C3 CBF43926\"
Delete file C:\\VELDRAK\\PKG\\BAD.INI
Message  1000 

InsPs: Free memory N [B]

---------------------------------------

Message  1003 GOOD.LZH
InsPs: Free memory N [B]
Install package C:\\VELDRAK\\PKG\\GOOD.LZH
Reading installation descriptor
Message  1010 Good

A good package


           Message  1002 GoodMessage     0     Y
InsP0: Free memory N [B]
Installing in C:\\VELDRAK\\, language is GB
Change directory to C:\\VELDRAK
Installing in C:\\VELDRAK\\, language is NL
InsP1: Free memory N [B]
Copy file C:\\VELDRAK\\PKG\\GOOD.LZH>1 to C:\\VELDRAK\\GB\\A.TXT
Copy file C:\\VELDRAK\\PKG\\GOOD.LZH>1 to C:\\VELDRAK\\NL\\A.TXT
InsP2: Free memory N [B]
Installation done
InsP3: Free memory N [B]
Set date/time of C:\\VELDRAK\\PKG\\GOOD.LZH
Change directory to C:\\VELDRAK\\PKG
GOOD.LZHMessage  1006 

InsPs: Free memory N [B]
                          Message  2001 
                          Message  2004 
                          Message  2005 
"
same_transcript errors "$SCRATCH/expected" "$SCRATCH/actual"
[[ -e "$PKG/BAD.INI" ]] && fail "errors: BAD.INI left behind"
[[ -e "$PKG/GOOD.INI" ]] || fail "errors: GOOD.INI, extracted for the installation, is gone"

# Under Trace the descriptors are extracted, read and deleted again without a traced delete.
rm -f "$PKG/GOOD.INI"
run trace trace
grep -q '^COMMAND - del' "$SCRATCH/actual" && fail "trace: a traced delete of a descriptor"
# The installation run leaves the Veldrak directory current: the stamp names PKG\GOOD.LZH.
grep -q '^COMMAND - touch PKG\\GOOD.LZH ' "$SCRATCH/actual" || fail "trace: no traced stamp"
grep -q '^Delete file C:\\VELDRAK\\PKG\\GOOD.INI$' "$SCRATCH/actual" ||
    fail "trace: GOOD.INI not deleted"
[[ -e "$PKG/GOOD.INI" || -e "$PKG/BAD.INI" ]] && fail "trace: a descriptor left behind"

e2e_finish "package loop"
