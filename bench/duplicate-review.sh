#!/usr/bin/env bash
# Times the duplicate finder's review screen against QTreeView over QStandardItemModel with the same
# two-level rows and tri-state parents, over 100,000 copies in 40,000 groups: the refill to the
# painted screen, Auto Select on "All", Deselect All and one group tick, each to the count line, and
# the longest GUI-thread stall (also within each step). Prints the ratios from one run (goals: each no slower than the peer,
# no stall over 100 ms).
# Usage: bench/duplicate-review.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/duplicate-review"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }
export QT_QPA_PLATFORM=offscreen
value() { printf '%s\n' "$1" | awk -F= -v k="$2" '$1 == k {print $2}'; }
kit=$("$tool" kit 100000 40000)
tree=$("$tool" tree 100000 40000)
echo "copies=100000 groups=40000"
for key in reload_ms auto_select_ms deselect_ms tick_ms; do
  python3 -c "import sys; k,t=map(float,sys.argv[2:]); print('  %s: kit %.1f  tree %.1f  ratio %.2f (goal <= 1.0)' % (sys.argv[1], k, t, k/max(t,0.01)))" \
    "$key" "$(value "$kit" "$key")" "$(value "$tree" "$key")"
done
echo "  stall_ms: kit $(value "$kit" stall_ms) (goal <= 100)  tree $(value "$tree" stall_ms)"
echo "  longest stall within each step (kit): reload $(value "$kit" reload_stall_ms)" \
  " auto select $(value "$kit" auto_select_stall_ms)  deselect $(value "$kit" deselect_stall_ms)" \
  " tick $(value "$kit" tick_stall_ms)"
