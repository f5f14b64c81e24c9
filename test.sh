#!/usr/bin/env bash
# Installs what the build and the tests need, builds into build/ and runs every test.
# ./test.sh --sanitize builds into build-asan/ with AddressSanitizer and
# UndefinedBehaviorSanitizer instead and runs every test there; any report fails its test.
set -euo pipefail
cd "$(dirname "$0")"
source bench/install_packages.bash

build=build
options=(-DCMAKE_BUILD_TYPE=Release)
case "${1:-}" in
  "") ;;
  --sanitize)
    build=build-asan
    options=(-DCMAKE_BUILD_TYPE=Debug -DKEM_SANITIZE=ON -DKEM_BENCH=OFF)
    export ASAN_OPTIONS=detect_leaks=1
    export UBSAN_OPTIONS=print_stacktrace=1
    ;;
  *)
    echo "usage: $0 [--sanitize]" >&2
    exit 2
    ;;
esac

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for pkg in cmake g++ groff-base libgtest-dev libgmock-dev libbenchmark-dev lld jlha-utils lhasa p7zip-full python3 time tmux zlib1g-dev; do
  have_pkg "$pkg" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  install_packages "${need[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" "${options[@]}"
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 300
