#!/usr/bin/env bash
# cmake --install into a scratch prefix: the program in bin/, the same program as built and
# runnable from there, and its manual page in share/man/man1/, which renders without warnings.
# Usage: bash installed_files.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" install
build=$(dirname "$KEM")
prefix="$SCRATCH/prefix"

cmake --install "$build" --prefix "$prefix" >"$SCRATCH/install.out" 2>&1 ||
    fail "cmake --install: $(cat "$SCRATCH/install.out")"

program="$prefix/bin/kem"
page="$prefix/share/man/man1/kem.1"
[[ -x $program ]] || fail "no executable $program"
cmp -s "$program" "$KEM" || fail "$program differs from the built program"
[[ -f $page ]] || fail "no manual page $page"
cmp -s "$page" "$2/man/kem.1" || fail "$page differs from man/kem.1"

# The installed program runs: in an empty directory it shows its banner and ends with 2,
# as there is no configuration file.
mkdir -p "$SCRATCH/C"
(cd "$SCRATCH/C" && DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$program" </dev/null >"$SCRATCH/out" 2>&1)
rc=$?
[[ $rc -eq 2 ]] || fail "installed program: exit code $rc, expected 2"
[[ $(head -n 1 "$SCRATCH/out") == "KEM : Veldrak Installation Tool, v 1.19" ]] ||
    fail "installed program: first line $(head -n 1 "$SCRATCH/out")"

# The page: groff finds nothing to warn about, and man renders every section.
warnings=$(groff -ww -man -z "$page" 2>&1)
[[ -z $warnings ]] || fail "groff warnings: $warnings"
if command -v man >/dev/null 2>&1; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$SCRATCH/page.txt")
    [[ -z $warnings ]] || fail "man warnings: $warnings"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
        grep -qx "$section" "$SCRATCH/page.txt" || fail "rendered page lacks $section"
    done
fi

e2e_finish install
