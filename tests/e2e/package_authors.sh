#!/usr/bin/env bash
# Packages that authors get wrong, made by jlha and fed to the whole program: each mistake
# is named with what was found and what was expected, and nothing is left behind.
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

e2e_finish "package author"
