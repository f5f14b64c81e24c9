#!/usr/bin/env bash
# Times our archive reader and decoder (bench/lha_extract) against 7z and lhasa as whole
# processes on a 32 MB text file compressed by jlha, and compares peak resident memory
# for a 32 MB and a 32 KB member.
#   bench/compare_extract.sh [BUILD_DIR]   (a Release build; default: build)
set -euo pipefail
build=${1:-build}
tool=$(realpath "$build/bench/lha_extract")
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

"$tool" BIG.LZH | cmp - BIG.TXT
hyperfine --warmup 2 --runs 10 \
  "$tool BIG.LZH > /dev/null" \
  "7z x -so BIG.LZH > /dev/null" \
  "lhasa p BIG.LZH > /dev/null"

rss() { /usr/bin/time -f '%M' "$tool" "$1" 2>&1 >/dev/null | tail -1; }
echo "peak RSS, 32 MB member: $(rss BIG.LZH) KB; 32 KB member: $(rss SMALL.LZH) KB"
