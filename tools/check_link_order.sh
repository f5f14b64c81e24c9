#!/usr/bin/env bash
# Lists the names of the link order that the program does not have: functions renamed,
# removed or inlined since the order was written. The linker passes over such names without
# a word, and the code that sessions run then spreads over more of the program, which costs
# resident memory; so any of them fails the check. Write the order afresh from a Release
# build with tools/make_link_order.py.
#   tools/check_link_order.sh PROGRAM ORDER_FILE
set -euo pipefail
program=$1
order=$2
if ! command -v nm >/dev/null 2>&1; then
  echo "SKIP: the link order check needs nm (Debian package binutils)"
  exit 77
fi
missing=$(LC_ALL=C comm -23 <(LC_ALL=C sort -u "$order") \
  <(nm --defined-only "$program" | awk '{ print $NF }' | LC_ALL=C sort -u))
if [ -n "$missing" ]; then
  echo "$(wc -l <<<"$missing") names of $order are not in $program:"
  echo "$missing"
  echo "Write the order afresh: tools/make_link_order.py BUILD_DIR (a Release build)"
  exit 1
fi
echo "All $(wc -l <"$order") names of $order are in $program"
