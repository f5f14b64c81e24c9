#!/usr/bin/env bash
# Two Veldrak trees on one drive share a catalog and the CRC script: each tree's MU-DOC.CAT
# and CRC script are links to the one file in C:\SHARED (each tree keeps its backups beside
# its own names). Two installations, one in each tree, run at the same time, twenty rounds
# over: each adds its catalog entries and CRC lines by reading, changing and rewriting the
# shared files, and afterwards every line of both is there.
# Usage: bash shared_catalog.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" shared
e2e_require jlha

ROUNDS=20
MODULES=12
SHARED="$SCRATCH/C/SHARED"
CATALOG_HEADER=$'header 1\r\nheader 2\r\nheader 3\r\nheader 4\r\nheader 5\r\nheader 6\r\nheader 7\r\n'

# The package P.LZH: MODULES DOC modules, each installing its file with a CALC-CRC line and
# adding three entries to MU-DOC.CAT, keyed by the tree's own directory.
make_package() {
    local work="$SCRATCH/work" n
    rm -rf "$work" && mkdir -p "$work"
    {
        printf '%s\r\n' '[Package]' 'Name=Shared' 'Version=1.0' '[Veldrak]' 'Version=3.0B' \
            'Language=NL' '[Comment-NL]' '1=Shared catalog'
        for ((n = 1; n <= MODULES; n++)); do
            printf '%s\r\n' "[Module-$n]" "Name=DOC$n.TXT" 'Type=DOC' 'Action=ADD' 'Crc=' \
                "Catalog0=NL:MU-DOC.CAT:#VeldrakDirectory!DOC$n.LST,Document $n" \
                "Catalog1=NL:MU-DOC.CAT<:#VeldrakDirectory!FIRST$n.LST,First $n" \
                "Catalog2=NL:MU-DOC.CAT>:#VeldrakDirectory!LAST$n.LST,Last $n"
            printf 'document %s\r\n' "$n" >"$work/DOC$n.TXT"
        done
    } >"$work/P.INI"
    (cd "$work" && jlha a0o5 P.LZH P.INI DOC*.TXT >/dev/null 2>&1) || fail "jlha could not make P.LZH"
    mv "$work/P.LZH" "$SCRATCH/P.LZH"
    rm -rf "$work"
}

# new_trees: C:\V1 and C:\V2, two Veldrak trees with the package, and C:\SHARED holding
# the catalog and the CRC script both name.
new_trees() {
    local tree
    rm -rf "$SCRATCH/C"
    mkdir -p "$SHARED"
    printf '%s' "$CATALOG_HEADER" >"$SHARED/MU-DOC.CAT"
    printf '@ECHO OFF\r\n' >"$SHARED/CRC.BAT"
    for tree in V1 V2; do
        mkdir -p "$SCRATCH/C/$tree/NL" "$SCRATCH/C/$tree/PKG"
        printf 'MZ' >"$SCRATCH/C/$tree/VELDRAK.EXE"
        cp "$SCRATCH/P.LZH" "$SCRATCH/C/$tree/PKG/"
        mkdir -p "$SCRATCH/C/$tree/LHA/CRC"
        ln -s ../../SHARED/MU-DOC.CAT "$SCRATCH/C/$tree/NL/MU-DOC.CAT"
        ln -s ../../../SHARED/CRC.BAT "$SCRATCH/C/$tree/LHA/CRC/NL.BAT"
        write_ini "$SCRATCH/C/$tree/KEM.INI" '[Veldrak]' 'Version=3.0B' 'Language=NL' \
            '[Quom]' 'Format=1' "SourceDir=C:\\$tree\\PKG\\" 'Files=P.LZH' \
            "CrcFile=C:\\$tree\\LHA\\CRC\\NL.BAT"
    done
}

# run <tree>: the program in C:\<tree>, unattended; its transcript in $SCRATCH/<tree>.out.
run() {
    (cd "$SCRATCH/C/$1" && DOS_DRIVE_C="$SCRATCH/C" timeout 60 "$KEM" </dev/null \
        >"$SCRATCH/$1.out" 2>&1)
}

make_package
lost=0
for ((round = 1; round <= ROUNDS; round++)); do
    new_trees
    run V1 &
    first=$!
    run V2 &
    second=$!
    wait "$first" || fail "round $round: the run in C:\\V1 ended with $?"
    wait "$second" || fail "round $round: the run in C:\\V2 ended with $?"
    for tree in V1 V2; do
        grep -q '^Installation done' "$SCRATCH/$tree.out" ||
            fail "round $round: no installation in C:\\$tree: $(grep '^[EW]' "$SCRATCH/$tree.out" | head -3)"
    done
    entries=$(tail -n +8 "$SHARED/MU-DOC.CAT" | grep -c ',')
    crcs=$(grep -c '^CALC-CRC ' "$SHARED/CRC.BAT")
    if [[ $entries -ne $((2 * 3 * MODULES)) || $crcs -ne $((2 * MODULES)) ]]; then
        lost=$((lost + 1))
        fail "round $round: $entries of $((2 * 3 * MODULES)) catalog entries, $crcs of $((2 * MODULES)) CRC lines"
    fi
    for tree in V1 V2; do
        for ((n = 1; n <= MODULES; n++)); do
            grep -qF "C:\\$tree\\DOC$n.LST,Document $n" "$SHARED/MU-DOC.CAT" ||
                fail "round $round: the entry C:\\$tree\\DOC$n.LST is missing"
            grep -qF "CALC-CRC C:\\$tree\\NL\\DOC$n.TXT " "$SHARED/CRC.BAT" ||
                fail "round $round: the CRC line of C:\\$tree\\NL\\DOC$n.TXT is missing"
        done
    done
done
echo "two runs at once on one catalog and script: $ROUNDS rounds, $lost with lines lost"
e2e_finish "shared catalog"
