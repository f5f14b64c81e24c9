#!/usr/bin/env bash
# Builds when needed, lays the bundled example Veldrak tree into a scratch directory,
# writes the tool configuration and runs the installer there interactively.
set -euo pipefail
cd "$(dirname "$0")"
[ -x build/kem ] || { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j "$(nproc)"; }
echo "The end-to-end demo comes once the installer runs packages end to end."
echo "For now it shows the start-up of build/kem on an empty scratch drive."
scratch=$(mktemp -d)
cp build/kem "$scratch/"
cd "$scratch"
DOS_DRIVE_C="$scratch" ./kem || true
