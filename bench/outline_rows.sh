#!/usr/bin/env bash
# Reload and scroll an outline of 100,000 rows (1,000 groups) in the kit's OutlineView and in QTreeView
# over QStandardItemModel, offscreen, each in its own process; prints both and the ratios (kit / tree,
# below 1 means the kit is faster or smaller).
# Usage: bench/outline_rows.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/outline_rows"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }
export QT_QPA_PLATFORM=offscreen

kit=$("$tool" kit)
tree=$("$tool" tree)
value() { echo "$1" | sed -n "s/^$2=//p"; }
echo "kit:  $(echo $kit)"
echo "tree: $(echo $tree)"
python3 - "$(value "$kit" reload_ms)" "$(value "$tree" reload_ms)" "$(value "$kit" page_ms)" "$(value "$tree" page_ms)" \
  "$(value "$kit" peak_kb)" "$(value "$tree" peak_kb)" <<'PY'
import sys
kr, tr, kp, tp, km, tm = map(float, sys.argv[1:])
print("reload ratio (kit/tree): %.2f" % (kr / tr))
print("page ratio   (kit/tree): %.2f" % (kp / tp))
print("peak memory ratio:       %.2f" % (km / tm))
PY
