#!/usr/bin/env bash
# Packages that authors get wrong, made by jlha and fed to the whole program: each mistake
# is named with what was found and what was expected, every package gets its outcome line,
# and nothing is left behind.
# Usage: bash package_authors.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_require jlha
e2e_init "$1" package-authors

TREE="$SCRATCH/C/VELDRAK"
CATALOG_HEADER=('; catalog' ';' ';' ';' ';' ';' ';')

# package <archive> <descriptor name> <descriptor lines...>: C:\VELDRAK\PKG\<archive> made
# by jlha a0o5 from the descriptor and the files named by the environment variable FILES
# (each holding one line of text).
package() {
    local archive=$1 descriptor=$2 file
    shift 2
    fresh
    rm -rf "$SCRATCH/work"
    mkdir -p "$SCRATCH/work"
    write_ini "$SCRATCH/work/$descriptor" "$@"
    for file in ${FILES:-}; do echo "$file" >"$SCRATCH/work/$file"; done
    (cd "$SCRATCH/work" && jlha a0o5 "$archive" "$descriptor" ${FILES:-} >/dev/null 2>&1) ||
        fail "jlha could not make $archive"
    mv "$SCRATCH/work/$archive" "$TREE/PKG/$archive"
    rm -rf "$SCRATCH/work"
}

# run <name> <archive> [configuration lines...]: the program on C:\VELDRAK\PKG\<archive>,
# unattended; the transcript in $SCRATCH/out. A bad package is no abnormal end: exit code 0.
run() {
    local name=$1 archive=$2 rc
    shift 2
    write_ini "$TREE/KEM.INI" '[Veldrak]' 'Version=3.0B' 'Language=GB' '[Quom]' 'Format=1' \
        'SourceDir=C:\VELDRAK\PKG\' "Files=$archive" "$@"
    (cd "$TREE" && DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$KEM" </dev/null >"$SCRATCH/out" 2>&1)
    rc=$?
    [[ $rc -eq 0 ]] || fail "$name: exit code $rc"
}

# shows <name> <line>: the transcript holds the line.
shows() {
    grep -qxF -- "$2" "$SCRATCH/out" || fail "$1: no line \"$2\": $(cat -v "$SCRATCH/out")"
}

# fresh: a new tree with the languages GB and NL and an empty catalog in the shared catalog
# directory C:\VELDRAK\CAT.
fresh() {
    new_veldrak_tree GB NL
    mkdir -p "$TREE/CAT"
    write_ini "$TREE/CAT/MU-DOC.CAT" "${CATALOG_HEADER[@]}"
    write_ini "$TREE/CAT/MU-SEL-1.CAT" "${CATALOG_HEADER[@]}"
}

# One key added in each language pass to the one catalog of a shared CatDir: the clash is
# the package's own, not the catalog's.
FILES=X.DOC package P.LZH P.INI '[Package]' 'Name=Shared' '[Veldrak]' 'Version=3.0B' \
    'Language=GB NL' '[Module-1]' 'Name=X.DOC' 'Type=DOC' 'Action=ADD' 'Crc=' \
    'Catalog0=GB:MU-DOC.CAT:X.DOC,Text' 'Catalog1=NL:MU-DOC.CAT:X.DOC,Text'
run "added twice" P.LZH 'CatDir=C:\VELDRAK\CAT\'
shows "added twice" 'ERROR - Descriptor in C:\VELDRAK\CAT\MU-DOC.CAT is already present'
shows "added twice" 'ERROR -   The entry X.DOC,Text is added twice by this package'
[[ -e $TREE/GB/X.DOC ]] && fail "added twice: X.DOC was installed"

# References that planning cannot expand: the module is refused at validation, and the
# catalog keeps its lines (a module of entries only has no file to name).
while IFS='|' read -r name entry message; do
    FILES= package P.LZH P.INI '[Package]' 'Name=References' '[Veldrak]' 'Version=3.0B' \
        'Language=GB' '[Module-1]' 'Type=SELECT' "Catalog0=GB:MU-SEL-1.CAT:$entry"
    run "$name" P.LZH 'CatDir=C:\VELDRAK\CAT\'
    shows "$name" "ERROR - near INI line 8 : $message"
    shows "$name" 'Message  1000 '
    [[ $(wc -l <"$TREE/CAT/MU-SEL-1.CAT") -eq 7 ]] || fail "$name: the catalog was changed"
done <<'EOF'
catalog-only module|#FullModuleName!,Text|#FullModuleName! cannot be expanded: the module installs no file
unknown name|#VeldrakDir!X.DOC,Text|#VeldrakDir! cannot be expanded: no such name is defined
EOF
# A "#" that starts no name is text, and a known name expands.
FILES= package P.LZH P.INI '[Package]' 'Name=References' '[Veldrak]' 'Version=3.0B' \
    'Language=GB' '[Module-1]' 'Type=SELECT' \
    'Catalog0=GB:MU-SEL-1.CAT:#VeldrakLanguage!.SEL,No. #1 hit!'
run "known names" P.LZH 'CatDir=C:\VELDRAK\CAT\'
grep -qxF $'GB.SEL,No. #1 hit!\r' "$TREE/CAT/MU-SEL-1.CAT" ||
    fail "known names: entry not added: $(cat -v "$SCRATCH/out")"

# A package of which nothing applies here: its outcome is shown, its descriptor removed.
FILES=X.TXT package P.LZH P.INI '[Package]' 'Name=Older' '[Veldrak]' 'Version=3.0A 3.0B' \
    '[Module-1]' 'Name=X.TXT' 'Type=TXT' 'Version=3.0A'
run "no commands" P.LZH
shows "no commands" 'No installation commands generated'
shows "no commands" 'P.LZHMessage  1005 '
[[ -e $TREE/PKG/P.INI ]] && fail "no commands: the descriptor was left behind"

# A read-only archive keeps its date, and the screen says so.
FILES=X.TXT package P.LZH P.INI '[Package]' 'Name=Plain' '[Veldrak]' 'Version=3.0B' \
    '[Module-1]' 'Name=X.TXT' 'Type=TXT'
touch -d '2000-01-01 00:00:00' "$TREE/PKG/P.LZH"
chmod a-w "$TREE/PKG/P.LZH"
run "read-only archive" P.LZH
shows "read-only archive" 'WARNING - The date and time of C:\VELDRAK\PKG\P.LZH were not set: the archive is read-only'
shows "read-only archive" 'P.LZHMessage  1006 '
[[ $(date -u -r "$TREE/PKG/P.LZH" +%Y) == 2000 ]] || fail "read-only archive: its date was changed"
chmod u+w "$TREE/PKG/P.LZH"

# A descriptor saved with a UTF-8 byte-order mark is read without it.
FILES=X.TXT package P.LZH P.INI $'\xEF\xBB\xBF[Package]' 'Name=Marked' '[Veldrak]' \
    'Version=3.0B' '[Module-1]' 'Name=X.TXT' 'Type=TXT'
run "byte-order mark" P.LZH
shows "byte-order mark" 'WARNING - INI line 1: UTF-8 byte-order mark skipped; save the file without it'
shows "byte-order mark" 'P.LZHMessage  1006 '

# A key given twice: said so, with the line of the first.
FILES=X.TXT package P.LZH P.INI '[Package]' 'Name=Twice' '[Veldrak]' 'Version=3.0B' \
    '[Module-1]' 'Name=X.TXT' 'Type=TXT' 'Name=Y.TXT'
run "key twice" P.LZH
shows "key twice" 'ERROR - INI line 8: Unrecognised field name "Name"'
shows "key twice" 'ERROR -   "Name" is given twice in [MODULE-1], first on line 6'

# A descriptor not named after the archive: the expected name is given.
FILES=X.TXT package P.LZH A.INI '[Package]' 'Name=Misnamed' '[Module-1]' 'Name=X.TXT'
run "descriptor name" P.LZH
shows "descriptor name" 'ERROR - No installation descriptor found'
shows "descriptor name" "ERROR -   The descriptor of P.LZH is the member P.INI: the archive's name with .INI"

# A package for other versions or languages: the package's and the tree's are shown, on
# the screen and in the log.
FILES=X.TXT package P.LZH P.INI '[Package]' 'Name=Old' '[Veldrak]' 'Version=2.3A =3.0A-P1 3.0B-P2' \
    '[Module-1]' 'Name=X.TXT' 'Type=TXT'
run "other version" P.LZH 'LogFile1=C:\VELDRAK\KEM.LOG'
VERSIONS='  The package is for Veldrak 2.3A =3.0A-P1 3.0B-P2; the installed Veldrak is 3.0B'
shows "other version" "$VERSIONS"
grep -qxF -- "$VERSIONS"$'\r' "$TREE/KEM.LOG" || fail "other version: not in the log"
FILES=X.TXT package P.LZH P.INI '[Package]' 'Name=German' '[Veldrak]' 'Version=3.0B' \
    'Language=D' '[Module-1]' 'Name=X.TXT' 'Type=TXT'
run "other language" P.LZH
shows "other language" '  The package is for the languages D; the installed Veldrak has GB NL'

# A module file missing from the archive and lying beside it: installed, and said from where.
FILES= package P.LZH P.INI '[Package]' 'Name=Loose' '[Veldrak]' 'Version=3.0B' \
    'Language=GB' '[Module-1]' 'Name=X.TXT' 'Type=TXT'
echo loose >"$TREE/PKG/X.TXT"
run "loose file" P.LZH
shows "loose file" 'WARNING - X.TXT is not a member of the archive: installed from C:\VELDRAK\PKG\X.TXT'
shows "loose file" 'P.LZHMessage  1006 '

e2e_finish "package author"
