#!/usr/bin/env bash
# Makes the small package archive that test trees name in their tool configuration,
# tests/support/fixtures/A.LZH (A.INI and the module A.TXT), with jlha (Debian jlha-utils),
# and checks it with lhasa where installed. The demo's package is made by
# tools/make_demo_packages.sh.
#
#   tools/make_package_fixtures.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# package <archive path> <base name> <package name> <module text>
package() {
    local archive=$1 base=$2 name=$3 text=$4
    mkdir -p "$work/$base"
    (
        cd "$work/$base"
        printf '[Package]\r\nName=%s\r\nVersion=1.0\r\n[Veldrak]\r\nVersion=ALL\r\nLanguage=ALL\r\n' "$name" >"$base.INI"
        printf '[Comment-GB]\r\n1=%s\r\n[Module-1]\r\nName=%s.TXT\r\nType=DOC\r\nAction=ADD\r\n' "$name" "$base" >>"$base.INI"
        printf '%s\r\n' "$text" >"$base.TXT"
        touch -d '2001-02-03 04:05:06' "$base.INI" "$base.TXT"
        jlha a0o5 "$base.LZH" "$base.INI" "$base.TXT" >/dev/null
        if command -v lhasa >/dev/null; then lhasa t "$base.LZH" >/dev/null; fi
    )
    mkdir -p "$(dirname "$archive")"
    cp "$work/$base/$base.LZH" "$archive"
}

package "$root/tests/support/fixtures/A.LZH" A "Test package A" "A module of the test package."
