#!/usr/bin/env bash
# Builds build/kem when needed, lays the bundled example Veldrak tree (examples/veldrak) into a
# fresh scratch directory, writes the tool configuration KEM.INI there and runs the installer
# in it on the four example packages. At the end it says where the tree, the log and the
# record of installed packages are; the scratch directory is left for you to look at.
#
#   ./demo.sh [D|GB|NL] [TRACE] [DEBUG] [LOG=ON|OFF]     e.g. ./demo.sh NL DEBUG
#   ./demo.sh </dev/null                                  unattended: every question takes
#                                                          its default answer
# The language (default GB) chooses the message file and the answer keys (J/N or Y/N); the
# other words are passed to kem as its switches. The exit code is kem's.
set -euo pipefail
cd "$(dirname "$0")"
source_dir=$PWD

language=GB
case ${1:-} in
[Dd] | [Gg][Bb] | [Nn][Ll])
  language=${1^^}
  shift
  ;;
esac

# Builds only what changed; configures build/ the first time.
if ! command -v cmake >/dev/null 2>&1 || ! command -v c++ >/dev/null 2>&1; then
  echo "demo.sh needs cmake and a C++ compiler: run ./test.sh first (as root it installs them)." >&2
  exit 1
fi
build_log=$(mktemp)
trap 'rm -f "$build_log"' EXIT
echo "Building build/kem ..."
if ! { [ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release; } >"$build_log" 2>&1 ||
  ! cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target kem >>"$build_log" 2>&1; then
  cat "$build_log" >&2
  echo "The build failed; ./test.sh installs what the build needs (as root)." >&2
  exit 1
fi

# Drive C: is the scratch directory, the tree is C:\VELDRAK. Every file of the tree is dated
# 2000-01-01, before the packages' files, as an installed Veldrak would be.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/veldrak-demo-XXXXXX")
tree=$scratch/VELDRAK
cp -r examples/veldrak "$tree"
find "$tree" -exec touch -d '2000-01-01 12:00:00' {} +

# The tool configuration; kem reads it once and deletes it.
printf '%s\r\n' '[Veldrak]' 'Version=3.0B' "Language=$language" \
  '[Quom]' 'Format=1' 'SourceDir=C:\VELDRAK\PACKAGES\' \
  'Files=LETTERS.LZH,REPORTS.LZH,UPDATE.LZH,OLDLISTS.LZH' \
  'LogFile1=C:\VELDRAK\KEM.LOG' 'LogFile2=C:\VELDRAK\PACKAGES.LST' >"$tree/KEM.INI"

case $language in
GB) keys="Y (yes, the default) or N (no)" ;;
*) keys="J (ja, the default) or N (nee/nein)" ;;
esac
cat <<EOF
The example Veldrak 3.0B tree is in $tree (drive C: is $scratch).
kem installs the packages of C:\\VELDRAK\\PACKAGES one after the other: LETTERS.LZH,
REPORTS.LZH, UPDATE.LZH and OLDLISTS.LZH (the last one is meant for Veldrak 2.3 and is not
installed). For each it shows the package and asks: choose $keys
and press Enter. At the summary press any key to end.
EOF
if [ -t 0 ]; then
  read -r -p "Press Enter to start. " _ || true
fi

status=0
(cd "$tree" && DOS_DRIVE_C="$scratch" "$source_dir/build/kem" "$@") || status=$?

# where <file> <what>: the host path of a file of the tree, or that there is none.
where() {
  if [ -f "$1" ]; then
    printf '  %-21s %s\n' "$2" "$1"
  else
    printf '  %-21s %s\n' "$2" "none (not written in this run)"
  fi
}
echo
echo "kem ended with exit code $status."
printf '  %-21s %s\n' "Tree (C:\\VELDRAK)" "$tree"
where "$tree/KEM.LOG" "Log"
where "$tree/PACKAGES.LST" "Installed packages"
echo "Remove it all with: rm -rf $scratch"
exit "$status"
