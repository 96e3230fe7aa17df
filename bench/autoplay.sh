#!/usr/bin/env bash
# The whole-game autoplay's speed-up (game time over wall time), builds side by side:
#   bash bench/autoplay.sh BUSWAY [BUSWAY ...]   (RUNS=5 by default)
# Runs alternate between the builds, each on a fresh data directory; prints each
# build's median speed-up and its ratio to the first build's, and the same over
# the process's CPU time (user and system), which a loaded machine disturbs less.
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
    /usr/bin/time -f 'cpu %U %S' -o "$work/time" "$b" sim --autoplay --data-dir "$work/data" >"$work/out" 2>&1
    sed -n 's/.*autoplay summary: .*speed-up \([0-9.]*\)x.*/\1/p' "$work/out" >>"$work/$i.wall"
    game=$(sed -n 's/.*autoplay summary: .*game time \([0-9.]*\) s.*/\1/p' "$work/out" | head -1)
    awk -v g="$game" '/^cpu/ {printf "%.0f\n", g / ($2 + $3)}' "$work/time" >>"$work/$i.cpu"
  done
done
median() { sort -n "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
for kind in wall cpu; do
  first=$(median "$work/1.$kind")
  for ((i = 1; i <= $#; i++)); do
    m=$(median "$work/$i.$kind")
    printf '%-4s %-40s median %7.0fx over %d runs (%s), %.2f times the first\n' "$kind" "${!i}" "$m" "$runs" \
      "$(sort -n "$work/$i.$kind" | tr '\n' ' ' | sed 's/ $//')" "$(echo "$m / $first" | bc -l)"
  done
done
