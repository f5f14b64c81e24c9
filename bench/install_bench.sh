#!/usr/bin/env bash
# Times a whole installation by build/kem against plain extraction of the same archive, as
# whole processes side by side in one hyperfine run: a package of 200 modules (about 20 MB,
# text and binary in turn, each with its Crc key given, made by tools/make_large_package.py)
# installed unattended into a fresh copy of a Veldrak tree with its CRC script and logs, and
# `7z x` and `lhasa x` of the archive into a fresh directory, and `7z x` followed by `sync`
# (a durable extraction, as the installation is durable: its files reach the disk before it
# commits). Goals: the installation takes at most the time of `7z x && sync` and less than
# that of `lhasa x`; with NOFLUSH_BUILD, a build configured with -DKEM_NO_FLUSH=ON, its
# `kem` runs too, and the durable installation takes at most 15 % more than it.
# Every command starts with nothing left to write back (a `sync` prepares each run).
# The scratch directory is made below BENCH_DIR (default /tmp): give one on the real disk
# when /tmp is a tmpfs, or the flushes cost nothing.
#   [BENCH_DIR=dir] [NOFLUSH_BUILD=dir] bench/install_bench.sh [BUILD_DIR]
#   (Release builds; default BUILD_DIR: build)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/install_packages.bash"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}

# The tools, by Debian package: installed when missing (as root), else named and the run ends.
need_tools hyperfine:hyperfine 7z:p7zip-full lhasa:lhasa jlha:jlha-utils python3:python3
versions=$(dpkg-query -W -f '${Package} ${Version}, ' hyperfine p7zip-full lhasa jlha-utils 2>/dev/null || true)
echo "using: ${versions%, }"

kem=$(realpath "$build/kem")
noflush=${NOFLUSH_BUILD:+$(realpath "$NOFLUSH_BUILD/kem")}
work=$(mktemp -d "${BENCH_DIR:-/tmp}/kem-bench-XXXXXX")
echo "scratch: $work on $(df --output=fstype "$work" | tail -1)"
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 "$root/tools/make_large_package.py" "$work" BIG 200 20971520
echo "package: $(lhasa l BIG.LZH | tail -1 | awk '{print $2}') members of $(du -b BIG.LZH | cut -f1) bytes"

# The Veldrak tree each installation starts from: the language GB, the CRC script, the
# package, and the tool configuration (which every run consumes) with both logs.
mkdir -p tree/C/VELDRAK/GB tree/C/VELDRAK/LHA tree/C/VELDRAK/PKG
printf 'MZ' >tree/C/VELDRAK/VELDRAK.EXE
printf '@ECHO OFF\r\nECHO done\r\n' >tree/C/VELDRAK/LHA/CRC-GB.BAT
cp BIG.LZH tree/C/VELDRAK/PKG/
printf '%s\r\n' '[Veldrak]' 'Version=3.0B' 'Language=GB' '[Quom]' 'Format=1' \
    'SourceDir=C:\VELDRAK\PKG\' 'Files=BIG.LZH' 'LogFile1=C:\VELDRAK\KEM.LOG' \
    'LogFile2=C:\VELDRAK\INSTALL.LOG' >tree/C/VELDRAK/KEM.INI

fresh_tree="rm -rf $work/run && cp -a $work/tree $work/run && sync"
fresh_dir="rm -rf $work/out && mkdir $work/out && sync"
install="(cd $work/run/C/VELDRAK && DOS_DRIVE_C=$work/run/C $kem </dev/null >/dev/null)"
noflush_runs=()
if [[ -n $noflush ]]; then
    noflush_runs=(--prepare "$fresh_tree" -n "kem (no flush)"
        "(cd $work/run/C/VELDRAK && DOS_DRIVE_C=$work/run/C $noflush </dev/null >/dev/null)")
fi

# One checked run first: the package must install.
eval "$fresh_tree"
eval "$install"
grep -q 'Installation done' run/C/VELDRAK/KEM.LOG || { echo "the installation failed" >&2; exit 1; }

hyperfine --warmup 2 --runs 15 --export-json times.json \
    --prepare "$fresh_tree" -n "kem (install)" "$install" \
    "${noflush_runs[@]}" \
    --prepare "$fresh_dir" -n "7z x" "7z x -y -o$work/out $work/BIG.LZH >/dev/null" \
    --prepare "$fresh_dir" -n "7z x && sync" "7z x -y -o$work/out $work/BIG.LZH >/dev/null && sync" \
    --prepare "$fresh_dir" -n "lhasa x" "(cd $work/out && lhasa x $work/BIG.LZH >/dev/null)"

python3 - <<'PY'
import json
r = {x['command']: x for x in json.load(open('times.json'))['results']}
kem, sevenz, synced, lhasa = (r[n]['mean'] for n in
                              ('kem (install)', '7z x', '7z x && sync', 'lhasa x'))
print('kem install: %.1f ms = %.2fx 7z x && sync (goal at most 1.0x), %.2fx 7z x, '
      '%.2fx lhasa x (goal below 1.0x)' % (kem * 1000, kem / synced, kem / sevenz, kem / lhasa))
if 'kem (no flush)' in r:
    plain = r['kem (no flush)']['mean']
    print('kem install without flushes: %.1f ms; the flushes add %.0f %% (goal at most 15 %%)'
          % (plain * 1000, (kem / plain - 1) * 100))
PY
