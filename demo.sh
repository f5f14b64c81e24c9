#!/usr/bin/env bash
# Builds when needed, lays the bundled example Veldrak tree into a fresh scratch directory,
# writes the tool configuration there and runs the installer interactively in it.
#   ./demo.sh [NL|GB|D] [switches...]     e.g. ./demo.sh GB DEBUG
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -x build/kem ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
  cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target kem
fi

language=${1:-GB}
[ $# -gt 0 ] && shift

scratch=$(mktemp -d)
cp -r examples/veldrak "$scratch/VELDRAK"
# The tool configuration is read once and deleted by the tool.
printf '[Veldrak]\r\nVersion=3.0B\r\nLanguage=%s\r\n[Quom]\r\nFormat=1\r\nSourceDir=PACKAGES\\\r\nFiles=DEMO.LZH\r\nLogFile1=KEM.LOG\r\n' \
  "$language" > "$scratch/VELDRAK/KEM.INI"

echo "Demo tree: $scratch/VELDRAK (drive C: is $scratch)."
echo "The installer shows the demo package DEMO.LZH and asks whether to install it (J/N, or"
echo "Y/N in English; Enter confirms). Press a key at the summary to end."
read -r -p "Press Enter to start. " _ || true
cd "$scratch/VELDRAK"
status=0
DOS_DRIVE_C="$scratch" "$OLDPWD/build/kem" "$@" || status=$?
echo "kem ended with exit code $status; the tree stays in $scratch/VELDRAK."
