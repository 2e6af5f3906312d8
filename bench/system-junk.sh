#!/usr/bin/env bash
# The system junk feature on a generated home whose ~/.cache holds 100,000 files side by side (make-tree.py
# --flat): the scan (system-junk-scan, which also checks its total against du) against
# `du -sb` on the same folders, warm cache; then the results screen's reload to the painted screen and
# a tick-all (untick, tick) to the redrawn screen against QTreeView over QStandardItemModel with the
# same checkable rows, with the longest GUI-thread stall (system-junk-screen, best of ROUNDS).
# Goals: scan within 2x of du -sb; reload and tick-all no slower than the tree; no stall over 100 ms.
# Usage: bench/system-junk.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
scan="$build/bench/system-junk-scan"
screen="$build/bench/system-junk-screen"
for tool in "$scan" "$screen"; do [ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }; done

data="/tmp/kelvra-bench-system-junk"
python3 "$root/bench/make-tree.py" "$data/home/.cache" --flat --folders 1 --files 100000 --max-size 4096
mkdir -p "$data/root" "$data/home/.local/share" "$data/home/.config"
export HOME="$data/home" XDG_CACHE_HOME="$data/home/.cache" XDG_DATA_HOME="$data/home/.local/share" \
  XDG_CONFIG_HOME="$data/home/.config" KELVRA_ROOT="$data/root"

now() { date +%s%N; }
du -sb "$XDG_CACHE_HOME" >/dev/null  # warm the cache
bytes=$(find "$XDG_CACHE_HOME" -mindepth 1 -type f -printf '%s\n' | awk '{s+=$1} END {print s+0}')
total=$("$scan" 2>/dev/null | awk -F'\t' '$1 == "total" {print $2}')
[ "$total" = "$bytes" ] && echo "total: $total bytes, as find counts them" || { echo "total DIFFERS: $total vs $bytes"; exit 1; }

start=$(now); "$scan" >/dev/null 2>&1; end=$(now); scanms=$(( (end - start) / 1000000 ))
start=$(now); du -sb "$XDG_CACHE_HOME" >/dev/null; end=$(now); dums=$(( (end - start) / 1000000 ))
echo "system-junk-scan: ${scanms} ms   du -sb: ${dums} ms"
python3 -c "import sys; s,d=map(float,sys.argv[1:]); print('ratio scan/du = %.2f (goal <= 2.0)' % (s/max(d,1)))" "$scanms" "$dums"

"$root/bench/best-of-rounds.sh" "$screen" tree screen
