#!/usr/bin/env bash
# Makes the package archive of the example tree, examples/veldrak/PACKAGES/DEMO.LZH, with
# jlha (Debian jlha-utils) and checks it with lhasa: the installation descriptor DEMO.INI
# and one text module for every language.
#
#   tools/make_demo_packages.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/examples/veldrak/PACKAGES
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

lines() { printf '%s\r\n' "$@"; }
lines '[Package]' 'Name=Demo package' 'Version=1.0' 'Author=Veldrak examples' \
    'Date=2001-02-03' \
    '[Veldrak]' 'Version=ALL' 'Language=ALL' \
    '[Comment-GB]' '1=A text file for the language directory.' \
    '[Comment-NL]' '1=Een tekstbestand voor de taalmap.' \
    '[Comment-D]' '1=Eine Textdatei fuer das Sprachverzeichnis.' \
    '[Module-1]' 'Name=DEMO.TXT' 'Type=TXT' 'Crc=' >DEMO.INI
lines 'Installed by the demo package.' >DEMO.TXT
touch -d '2001-02-03 04:05:06' DEMO.INI DEMO.TXT
jlha a0o5 DEMO.LZH DEMO.INI DEMO.TXT >/dev/null
lhasa t DEMO.LZH >/dev/null
mv DEMO.LZH "$out/DEMO.LZH"
echo "made $out/DEMO.LZH"
