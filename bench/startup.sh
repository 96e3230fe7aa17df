#!/usr/bin/env bash
# Headless launch-and-quit beside /bin/true, measured side by side:
#   bash bench/startup.sh [BUSWAY ...]   (default: build/release/busway)
# Each busway given runs `sim` with a script that quits at once, on a scratch data
# directory of its own (a build leaves its save there as it would on a player's machine).
set -eu
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || set -- build/release/busway
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo quit > "$work/quit.txt"
cmds=(/bin/true)
n=0
for b in "$@"; do
  n=$((n + 1))
  cmds+=("$(realpath "$b") sim --script $work/quit.txt --data-dir $work/data$n")
done
hyperfine -N --warmup 10 --runs "${RUNS:-200}" "${cmds[@]}"
