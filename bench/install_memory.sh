#!/usr/bin/env bash
# Peak resident memory of the whole program (build/kem) installing a package unattended into
# a scratch Veldrak tree: once with a 30 KB member, once with a 30 MB one, and once with 16
# members of 256 KB whose checksums are computed (by several decoders at once, each with its
# blocks and its thread's stack; here on one processor, by one). The two one-member
# installations are to stay within 1 MB, the same for any size: the decoders and the copies
# work in fixed buffers. The sixteen-member one is shown beside them (what grows there is the
# package's sixteen modules, not the decoders), so the budget is not applied to it.
# Each installation runs on one processor: the kernel keeps a process's resident count per
# processor, and the peak it reports can miss up to about 128 KB for each processor the process
# ran on; on one it is steady (and still a little below what /proc/PID/smaps_rollup shows at the
# peak: about 1,080 KB for 1,012 KB reported today).
#   bench/install_memory.sh [--budget KB] [--growth KB] [BUILD_DIR]   (default: build)
# With --budget a one-member peak above KB fails the run; with --growth (the test of memory
# that stays constant in a member's size) a 30 MB member's peak more than KB above the 30 KB
# member's fails it. With either, a missing tool skips the run (exit code 77) instead of being
# installed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/install_packages.bash"
budget=
growth=
while [ $# -gt 0 ]; do
  case $1 in
  --budget) budget=$2; shift 2 ;;
  --growth) growth=$2; shift 2 ;;
  *) break ;;
  esac
done
build=${1:-build}
kem=$(realpath "$build/kem")

tools=(jlha:jlha-utils /usr/bin/time:time python3:python3 taskset:util-linux)
checking=$budget$growth
if [ -n "$checking" ]; then
  for entry in "${tools[@]}"; do
    if ! command -v "${entry%%:*}" >/dev/null 2>&1; then
      echo "SKIP: the memory budget needs ${entry%%:*} (Debian package ${entry#*:})"
      exit 77
    fi
  done
else
  # The tools, by Debian package: installed when missing (as root), else named and the run ends.
  need_tools "${tools[@]}"
fi

# The first processor this process may run on: each installation runs there.
processor=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_member <file> <bytes>: text of words drawn with Zipf frequencies, in lines with
# numbers, so that it compresses about as prose does and runs through the decoder.
make_member() {
  python3 - "$1" "$2" <<'PY'
import itertools, random, sys
random.seed(7)
words = [''.join(random.choice('etaoinshrdlucmfwypvbgkjqxz') for _ in range(random.randint(2, 9)))
         for _ in range(5000)]
cumulative = list(itertools.accumulate(1.0 / (rank + 1) for rank in range(len(words))))
size = int(sys.argv[2])
out, total, line = [], 0, 0
while total < size:
    line += 1
    text = f"{line:6d} " + ' '.join(random.choices(words, cum_weights=cumulative, k=12)) + "\r\n"
    out.append(text)
    total += len(text)
open(sys.argv[1], 'w', newline='').write(''.join(out)[:size])
PY
}

# write_ini <file> [lines...]: the lines (one argument each) with CR LF line ends.
write_ini() {
  local file=$1 line
  shift
  : >"$file"
  for line in "$@"; do printf '%s\r\n' "$line" >>"$file"; done
}

# measure <label> <bytes> [<members>]: a fresh drive C: holding C:\VELDRAK with the
# language NL and the package BIG.LZH (its descriptor and one member BIG.TXT of that size, or
# that many members Mnn.TXT of that size, each module with an empty Crc key so that its
# checksums are computed), installed with every question taking its default answer; prints
# the peak resident set of the program.
measure() {
  local label=$1 bytes=$2 members=${3:-0} drive="$work/C"
  local veldrak="$drive/VELDRAK" pack="$work/pack" i
  rm -rf "$drive" "$pack"
  mkdir -p "$veldrak/NL" "$veldrak/PKG" "$pack"
  printf 'MZ' >"$veldrak/VELDRAK.EXE"
  local ini=('[Package]' 'Name=Big' 'Version=1.0' '[Veldrak]' 'Version=3.0B' 'Language=NL')
  local files=(BIG.TXT)
  if [ "$members" -eq 0 ]; then
    make_member "$pack/BIG.TXT" "$bytes"
    ini+=('[Module-1]' 'Name=BIG.TXT' 'Type=TXT' 'Action=ADD')
  else
    files=()
    for ((i = 0; i < members; i++)); do
      files+=("$(printf 'M%02d.TXT' "$i")")
      make_member "$pack/${files[i]}" "$bytes"
      ini+=("[Module-$((i + 1))]" "Name=${files[i]}" 'Type=TXT' 'Action=ADD' 'Crc=')
    done
  fi
  write_ini "$pack/BIG.INI" "${ini[@]}"
  (cd "$pack" && jlha a0o5 BIG.LZH BIG.INI "${files[@]}" >/dev/null 2>&1)
  mv "$pack/BIG.LZH" "$veldrak/PKG/"
  write_ini "$veldrak/KEM.INI" '[Veldrak]' 'Version=3.0B' 'Language=NL' '[Quom]' 'Format=1' \
    'SourceDir=C:\VELDRAK\PKG\' 'Files=BIG.LZH'
  (cd "$veldrak" && DOS_DRIVE_C="$drive" taskset -c "$processor" /usr/bin/time -o "$work/rss" -f %M \
    "$kem" </dev/null >"$work/transcript" 2>&1) || {
    echo "$label: the installation failed; its transcript:" >&2
    cat "$work/transcript" >&2
    exit 1
  }
  for i in "${files[@]}"; do
    if ! cmp -s "$pack/$i" "$veldrak/NL/$i"; then
      echo "$label: the installed member $i differs from the packed one" >&2
      exit 1
    fi
  done
  local peak
  peak=$(cat "$work/rss")
  printf '%-14s peak resident %5d KB\n' "$label" "$peak"
  if [ -n "$budget" ] && [ "${4:-}" != shown ] && [ "$peak" -gt "$budget" ]; then
    echo "$label: the peak resident memory $peak KB is above the budget of $budget KB" >&2
    failed=1
  fi
  peaks+=("$peak")
}

failed=0
peaks=()

measure "30 KB member" $((30 * 1024))
measure "30 MB member" $((30 * 1024 * 1024))
measure "16 x 256 KB" $((256 * 1024)) 16 shown
if [ -n "$growth" ] && [ $((peaks[1] - peaks[0])) -gt "$growth" ]; then
  echo "the 30 MB member's peak is $((peaks[1] - peaks[0])) KB above the 30 KB member's (at most $growth KB)" >&2
  failed=1
fi
exit $failed
