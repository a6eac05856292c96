#!/usr/bin/env bash
# The software extended precision in WebAssembly, this tree against an
# earlier commit in one run: bench/extended_wasm.cpp compiled with the
# page's flags against each one's src/pc/soft_extended.*, run under node in
# alternating rounds; the figures are the medians of the rounds (on a
# shared machine a burst of load falls on both alike), and the checksums
# of the two must be the same.
#
#   bench/extended_wasm.sh BEFORE_COMMIT [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
before=${1:?usage: extended_wasm.sh BEFORE_COMMIT [ROUNDS]}
rounds=${2:-9}
work=$(mktemp -d "${TMPDIR:-/tmp}/kvdemo-extended-XXXXXX")
trap 'rm -rf "$work"' EXIT
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

mkdir -p "$work/before/pc"
for f in soft_extended.h soft_extended.cpp; do
  git -C "$here" show "$before:src/pc/$f" > "$work/before/pc/$f"
done
build() {  # SOURCE_ROOT OUTPUT
  em++ -std=c++20 -O3 -msimd128 -mbulk-memory -flto -ffp-contract=off -sENVIRONMENT=node \
    -sWASM_ASYNC_COMPILATION=0 -I"$1" "$here/bench/extended_wasm.cpp" "$1/pc/soft_extended.cpp" \
    -o "$2" > "$work/em++.log" 2>&1 || { cat "$work/em++.log"; exit 1; }
}
build "$here/src" "$work/after.js"
build "$work/before" "$work/before.js"

for ((i = 0; i < rounds; ++i)); do
  for which in after before; do echo "$which $(node "$work/$which.js")" >> "$work/times"; done
done
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for which in after before; do
  dots=$(awk -v w=$which '$1 == w { print $2 }' "$work/times" | median)
  trig=$(awk -v w=$which '$1 == w { print $3 }' "$work/times" | median)
  sums=$(awk -v w=$which '$1 == w { print $4 }' "$work/times" | sort -u | tr '\n' ' ')
  echo "$which: dot products $dots ms, sin and cos $trig ms (checksum $sums)"
  echo "$dots $trig" > "$work/$which.median"
done
read -r dots_after trig_after < "$work/after.median"
read -r dots_before trig_before < "$work/before.median"
awk -v da="$dots_after" -v db="$dots_before" -v ta="$trig_after" -v tb="$trig_before" \
  'BEGIN { printf "after / before: dot products %.2f, sin and cos %.2f\n", da / db, ta / tb }'
