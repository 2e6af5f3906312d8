#!/usr/bin/env bash
# Times shredding one 1 GiB file (three passes, synced, then removed) against coreutils'
# `shred -n 3 -u` on the same disk, and prints the ratio from one run.
# Usage: bench/shred.sh [build dir] [data folder]   (defaults: build, /tmp/kelvra-bench-shred)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
data="${2:-/tmp/kelvra-bench-shred}"
tool="$build/bench/shred"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }
command -v shred >/dev/null || { echo "missing shred (coreutils)"; exit 1; }

mkdir -p "$data"
source="$data/source.bin"
if [ ! -f "$source" ] || [ "$(stat -c %s "$source")" -ne $((1 << 30)) ]; then
  head -c $((1 << 30)) /dev/urandom >"$source"
fi

now() { date +%s%N; }
time_of() { local start end; start=$(now); "$@"; end=$(now); echo $(( (end - start) / 1000000 )); }

cp "$source" "$data/ours.bin" && sync
ours=$(time_of "$tool" "$data/ours.bin")
[ ! -e "$data/ours.bin" ] || { echo "ours left the file behind"; exit 1; }

cp "$source" "$data/peer.bin" && sync
peer=$(time_of shred -n 3 -u "$data/peer.bin")

echo "shred 1 GiB, 3 passes: ours ${ours} ms, shred -n 3 -u ${peer} ms"
awk -v o="$ours" -v p="$peer" 'BEGIN { printf "ratio ours/shred: %.2f (goal: <= 1.00)\n", o / p }'
