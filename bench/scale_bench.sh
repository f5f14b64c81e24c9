#!/usr/bin/env bash
# Times whole installations by build/kem as the work grows, side by side in one hyperfine
# run: packages of 64 and 511 modules, each module a small file with a catalog entry and a
# CALC-CRC line, installed into trees whose catalog (GB\MU-DOC.CAT) and CRC script have
# 1,000 or 20,000 lines (and one of them large alone); a package whose descriptor has a
# comment section of 100,000 and of 1,000,000 lines; and a one-module package installed
# with a message file of as many lines. Everything is made here: the packages with jlha,
# the trees by tools/make_scale_tree.py. Goals:
#   - 511 modules into 20,000-line files at most 2x the time into 1,000-line files;
#   - the time per module at 1,000 lines flat from 64 to 511 modules (within 20 %);
#   - the 1,000,000-line descriptor and message file each at most 12x their 100,000 lines.
# Each command starts from a fresh copy of its tree. The scratch directory is made below
# BENCH_DIR (default /tmp). RUNS (default 5) runs each; LARGE_LINES (default
# "100000 1000000") gives the descriptor and message sizes.
#   [BENCH_DIR=dir] [RUNS=n] [LARGE_LINES="n ..."] bench/scale_bench.sh [BUILD_DIR]
#   (Release builds; default BUILD_DIR: build)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/install_packages.bash"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
runs=${RUNS:-5}
read -r -a large <<<"${LARGE_LINES:-100000 1000000}"

need_tools hyperfine:hyperfine jlha:jlha-utils python3:python3
versions=$(dpkg-query -W -f '${Package} ${Version}, ' hyperfine jlha-utils 2>/dev/null || true)
echo "using: ${versions%, }"

kem=$(realpath "$build/kem")
make="python3 $root/tools/make_scale_tree.py"
work=$(mktemp -d "${BENCH_DIR:-/tmp}/kem-scale-XXXXXX")
echo "scratch: $work on $(df --output=fstype "$work" | tail -1)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# The rows: name, modules, catalog lines, script lines.
rows=("64 modules, 1,000 lines:64:1000:1000"
    "511 modules, 1,000 lines:511:1000:1000"
    "64 modules, 20,000 lines:64:20000:20000"
    "511 modules, 20,000 lines:511:20000:20000"
    "511 modules, only the script 20,000:511:1000:20000"
    "511 modules, only the catalog 20,000:511:20000:1000")

$make package . P64 64
$make package . P511 511
$make descriptor . SMALL 10
for lines in "${large[@]}"; do
    $make descriptor . "L$lines" "$lines"
done

commands=()
# add_tree <label> <tree dir>: a command installing what the tree's KEM.INI names, after a
# fresh copy of the tree; one checked run first, which must install.
add_tree() {
    local label=$1 tree=$2
    local install="(cd $work/run/C/VELDRAK && DOS_DRIVE_C=$work/run/C $kem </dev/null >/dev/null)"
    rm -rf "$work/run" && cp -a "$tree" "$work/run"
    eval "$install"
    grep -q 'Installation done' "$work/run/C/VELDRAK/KEM.LOG" ||
        { echo "$label: the installation failed" >&2; exit 1; }
    commands+=(--prepare "rm -rf $work/run && cp -a $tree $work/run" -n "$label" "$install")
}

for row in "${rows[@]}"; do
    IFS=: read -r label modules catalog script <<<"$row"
    tree="$work/tree-$modules-$catalog-$script"
    $make tree "$tree" "$catalog" "$script" "P$modules.LZH"
    add_tree "$label" "$tree"
done
for lines in "${large[@]}"; do
    $make tree "$work/tree-d$lines" 1000 1000 "L$lines.LZH"
    add_tree "descriptor of $lines lines" "$work/tree-d$lines"
    $make tree "$work/tree-m$lines" 1000 1000 SMALL.LZH
    $make messages "$work/tree-m$lines/C/VELDRAK/GB/KEM.TXT" "$lines"
    add_tree "message file of $lines lines" "$work/tree-m$lines"
done

hyperfine --warmup 1 --runs "$runs" --export-json times.json "${commands[@]}"

LARGE="${large[*]}" python3 - <<'PY'
import json, os
r = {x['command']: x['median'] for x in json.load(open('times.json'))['results']}
print('\n| work | whole run (median) |\n|---|---|')
for name, t in r.items():
    per = ''
    if 'modules' in name:
        per = ' (%.2f ms a module)' % (t * 1000 / int(name.split()[0]))
    print('| %s | %.3f s%s |' % (name, t, per))
small, big = r['511 modules, 1,000 lines'], r['511 modules, 20,000 lines']
print('511 modules, 20,000 lines / 1,000 lines: %.2fx (goal at most 2x)' % (big / small))
flat = (small / 511) / (r['64 modules, 1,000 lines'] / 64)
print('per module at 1,000 lines, 511 / 64 modules: %.2fx (goal within 20 %%)' % flat)
large = [int(n) for n in os.environ['LARGE'].split()]
if len(large) == 2:
    for kind in ('descriptor', 'message file'):
        a, b = (r['%s of %d lines' % (kind, n)] for n in large)
        print('%s, %d / %d lines: %.1fx (goal at 10x the lines: at most 12x)'
              % (kind, large[1], large[0], b / a))
PY
