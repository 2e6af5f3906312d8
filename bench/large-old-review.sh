#!/usr/bin/env bash
# Times the large and old files review screen against QTreeView over QSortFilterProxyModel and
# QStandardItemModel with the same rows, at 20,000 and 100,000 files: the refill to the painted
# screen, Select All of the largest category and one tick, and the longest GUI-thread stall. Prints the
# ratios from one run (goals: each no slower than the peer, no stall over 100 ms). A tick is timed to the
# paint of what it changed (tick_ms) and to a forced repaint of the whole window (tick_full_ms).
# Usage: bench/large-old-review.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/large-old-review"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }
export QT_QPA_PLATFORM=offscreen
value() { printf '%s\n' "$1" | awk -F= -v k="$2" '$1 == k {print $2}'; }
for files in 20000 100000; do
  kit=$("$tool" kit "$files")
  tree=$("$tool" tree "$files")
  echo "files=$files"
  for key in reload_ms select_all_ms tick_ms tick_full_ms; do
    python3 -c "import sys; k,t=map(float,sys.argv[2:]); print('  %s: kit %.1f  tree %.1f  ratio %.2f (goal <= 1.0)' % (sys.argv[1], k, t, k/max(t,0.01)))" \
      "$key" "$(value "$kit" "$key")" "$(value "$tree" "$key")"
  done
  echo "  stall_ms: kit $(value "$kit" stall_ms) (goal <= 100)  tree $(value "$tree" stall_ms)"
done
