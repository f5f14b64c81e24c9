#!/usr/bin/env bash
# Makes the archive test fixtures in tests/archive/fixtures/ with jlha (Debian jlha-utils)
# and tools/lha_patch.py, and checks the valid ones with lhasa. The contents are generated,
# so running it again gives the same members (jlha's output may differ between versions).
#
#   tools/make_archive_fixtures.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/tests/archive/fixtures
patch="python3 $root/tools/lha_patch.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"

# Member contents: a text, a compressible binary, an empty file, a stored binary of two
# full 8192-byte blocks and 100 bytes more, and three small texts.
python3 - <<'EOF'
import random
r = random.Random(1)
words = ("veldrak package module catalog install language version patch file "
         "directory backup record window screen the a of and to in").split()
lines = []
while sum(len(l) + 2 for l in lines) < 4000:
    lines.append(" ".join(r.choice(words) for _ in range(r.randint(3, 12))))
open("TEXT.TXT", "wb").write("\r\n".join(lines).encode() + b"\r\n")
binary = bytearray()
for i in range(3000):
    binary.append((i * i) % 251 if i % 7 else r.randrange(256))
open("BINARY.BIN", "wb").write(bytes(binary))
open("EMPTY.TXT", "wb").write(b"")
open("STORED.BIN", "wb").write(bytes(r.randrange(256) for _ in range(2 * 8192 + 100)))
for name, text in (("A.TXT", "alpha\r\n"), ("B.TXT", "bravo bravo\r\n"), ("C.TXT", "charlie\r\n"),
                   ("R.TXT", "repeat " * 40 + "\r\n")):
    open(name, "wb").write(text.encode())
EOF
mkdir -p SUB/DIR
printf 'file in a directory\r\n' > SUB/DIR/FILE.TXT
touch -d '2001-02-03 04:05:06' TEXT.TXT BINARY.BIN EMPTY.TXT STORED.BIN A.TXT B.TXT C.TXT R.TXT \
    SUB/DIR/FILE.TXT SUB/DIR SUB

lha() { jlha "$@" >/dev/null; }

# Valid archives, cross-checked below.
lha a0o5 mixed.lzh TEXT.TXT BINARY.BIN EMPTY.TXT
lha a0z stored.lzh STORED.BIN
lha a0z three.lzh A.TXT B.TXT C.TXT
lha a1o5 level1_raw.lzh TEXT.TXT BINARY.BIN
$patch level1_raw.lzh level1.lzh os=0:M os=1:M
lha a1z level1_stored_raw.lzh A.TXT
$patch level1_stored_raw.lzh level1_stored.lzh os=0:M
lha a0z path.lzh A.TXT SUB
# SUB\ and SUB\DIR\ are -lhd- entries: made into -lh0- directory entries (attribute 10h).
$patch path.lzh directory.lzh method=1:-lh0- attr=1:10 method=2:-lh0- attr=2:10

# One fixture per header fault.
$patch three.lzh checksum_first.lzh raw=0:1:00
$patch three.lzh checksum_third.lzh raw=2:1:00
$patch three.lzh length_low.lzh raw=0:0:19
$patch three.lzh length_high.lzh raw=1:0:6b
$patch three.lzh truncated_header.lzh truncate=27
$patch three.lzh method_lh1.lzh method=1:-lh1-
$patch three.lzh level2.lzh level=0:2
$patch three.lzh sizes_stored.lzh packed=0:1
$patch three.lzh header_length.lzh raw=0:21:04 fix=0
$patch three.lzh name_text.lzh name=0:readme.text
$patch three.lzh name_long.lzh name=0:LONGNAME1
$patch three.lzh beyond_end.lzh sizes=2:100
lha a1o5 small1_raw.lzh R.TXT
lha a level2_jlha.lzh R.TXT # jlha's own default: header level 2
$patch small1_raw.lzh small1.lzh os=0:M
$patch small1.lzh level1_os_u.lzh os=0:U
$patch small1.lzh extension_41.lzh ext=0:0:41
$patch small1.lzh extension_eof.lzh truncate=$(( $(head -c1 small1.lzh | od -An -tu1) + 3 ))
$patch small1.lzh extension_negative.lzh packed=0:$(( 2 - $(od -An -tu4 -j7 -N4 small1.lzh) ))

# The valid fixtures must pass lhasa's own checks (header CRCs included).
for f in mixed stored three level1 small1 directory; do
    lhasa t $f.lzh >/dev/null
done

cp mixed.lzh stored.lzh three.lzh small1_raw.lzh small1.lzh level1.lzh level1_stored.lzh directory.lzh \
    checksum_first.lzh checksum_third.lzh length_low.lzh length_high.lzh truncated_header.lzh \
    method_lh1.lzh level2.lzh sizes_stored.lzh header_length.lzh name_text.lzh name_long.lzh \
    beyond_end.lzh level1_os_u.lzh extension_41.lzh extension_eof.lzh extension_negative.lzh \
    level2_jlha.lzh TEXT.TXT BINARY.BIN "$out/"
ls -l "$out"
