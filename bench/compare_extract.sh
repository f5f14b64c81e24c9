#!/usr/bin/env bash
# Times our archive reader and decoder (bench/lha_extract) as whole processes on a 32 MB
# text file compressed by jlha, side by side with 7z and lhasa on the same archive and with
# libdeflate-gunzip on the same text compressed by libdeflate-gzip -6 (the fastest decoder
# of a format of the same kind). Reports wall and user time, and peak resident memory for a
# 32 MB and a 32 KB member. Last, the time to open (and extract) an archive whose one
# member header carries a chain of 3 million tiny extension headers (9 MB).
#   bench/compare_extract.sh [BUILD_DIR]   (a Release build; default: build)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/install_packages.bash"
build=${1:-build}
tool=$(realpath "$build/bench/lha_extract")
root=$(realpath "$(dirname "${BASH_SOURCE[0]}")/..")

# The tools, by Debian package: installed when missing (as root), else named and the run ends.
need_tools hyperfine:hyperfine libdeflate-gzip:libdeflate-tools 7z:p7zip-full lhasa:lhasa \
  jlha:jlha-utils

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Text: words of a 5000-word vocabulary drawn with Zipf frequencies (as in prose), in lines
# with numbers, so it compresses about as English does.
python3 - <<'PY'
import random
random.seed(7)
words = [''.join(random.choice('etaoinshrdlucmfwypvbgkjqxz') for _ in range(random.randint(2, 9)))
         for _ in range(5000)]
weights = [1.0 / rank for rank in range(1, len(words) + 1)]
def make(name, size):
    out, n = [], 0
    while n < size:
        line = ' '.join(random.choices(words, weights, k=random.randint(4, 14)))
        line += ' %d\n' % random.randint(0, 999)
        out.append(line)
        n += len(line)
    open(name, 'w').write(''.join(out)[:size])
make('BIG.TXT', 32 * 1024 * 1024)
make('SMALL.TXT', 32 * 1024)
PY
jlha a0o5 BIG.LZH BIG.TXT >/dev/null
jlha a0o5 SMALL.LZH SMALL.TXT >/dev/null
libdeflate-gzip -6 -k -c BIG.TXT >BIG.TXT.gz
echo "sizes: text $(stat -c %s BIG.TXT), lh5 $(stat -c %s BIG.LZH), deflate -6 $(stat -c %s BIG.TXT.gz)"

"$tool" BIG.LZH | cmp - BIG.TXT
libdeflate-gunzip -c BIG.TXT.gz | cmp - BIG.TXT
hyperfine --warmup 2 --runs 30 --export-json times.json \
  -n lha_extract "$tool BIG.LZH > /dev/null" \
  -n libdeflate-gunzip "libdeflate-gunzip -c BIG.TXT.gz > /dev/null" \
  -n "7z x" "7z x -so BIG.LZH > /dev/null" \
  -n "lhasa p" "lhasa p BIG.LZH > /dev/null"

# Wall and user time of each, and as a multiple of lha_extract's.
python3 - <<'PY'
import json
results = json.load(open('times.json'))['results']
ours = results[0]
print('%-18s %9s %9s %9s %9s' % ('', 'wall ms', 'user ms', 'wall/ours', 'user/ours'))
for r in results:
    print('%-18s %9.1f %9.1f %9.2f %9.2f' % (r['command'], r['mean'] * 1000, r['user'] * 1000,
                                             r['mean'] / ours['mean'], r['user'] / ours['user']))
PY

rss() { /usr/bin/time -f '%M' "$tool" "$1" 2>&1 >/dev/null | tail -1; }
echo "peak RSS, 32 MB member: $(rss BIG.LZH) KB; 32 KB member: $(rss SMALL.LZH) KB"

# A package whose module CHAIN.TXT has a level-1 header followed by 3 million extension
# headers of 3 bytes each (comments without text), 9 MB.
python3 "$root/tools/make_crafted_package.py" CHAIN.LZH 3000000 0 0
"$tool" CHAIN.LZH | tail -c 17 | cmp - <(printf 'after the chain\r\n')
hyperfine --warmup 1 --runs 10 -n lha_extract "$tool CHAIN.LZH > /dev/null" \
  -n "lhasa p" "lhasa p CHAIN.LZH > /dev/null" | grep -E '^Benchmark|Time'
