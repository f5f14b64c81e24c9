#!/usr/bin/env bash
# Replays the corpus with a private TMPDIR and checks that the fuzz target removed its
# scratch directory: nothing may be left behind.
#   leaves_nothing.sh <replay driver> <corpus directory>
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
TMPDIR=$tmp "$1" "$2"
left=$(ls -A "$tmp")
if [[ -n $left ]]; then
    echo "FAIL the replay left behind: $left"
    exit 1
fi
echo "the replay left nothing behind"
