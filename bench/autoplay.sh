#!/usr/bin/env bash
# The whole-game autoplay's speed-up (game time over wall time), builds side by side:
#   bash bench/autoplay.sh BUSWAY [BUSWAY ...]   (RUNS=5 by default)
# Runs alternate between the builds, each on a fresh data directory; prints each
# build's median speed-up and its ratio to the first build's.
set -eu
[ $# -gt 0 ] || { echo "usage: bash bench/autoplay.sh BUSWAY [BUSWAY ...]" >&2; exit 2; }
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((r = 0; r < runs; r++)); do
  for ((i = 1; i <= $#; i++)); do
    b=${!i}
    rm -rf "$work/data"
    # Older builds print the summary in the trace, newer ones on standard error.
    "$b" sim --autoplay --data-dir "$work/data" >"$work/out" 2>&1
    sed -n 's/.*autoplay summary: .*speed-up \([0-9.]*\)x.*/\1/p' "$work/out" >>"$work/$i"
  done
done
median() { sort -n "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
first=$(median "$work/1")
for ((i = 1; i <= $#; i++)); do
  m=$(median "$work/$i")
  printf '%-60s median speed-up %8.0fx over %d runs (%s), %.2f times the first\n' "${!i}" "$m" "$runs" \
    "$(sort -n "$work/$i" | tr '\n' ' ' | sed 's/ $//')" "$(echo "$m / $first" | bc -l)"
done
