#!/usr/bin/env bash
# Reload and scroll an outline of 100,000 rows (1,000 groups) in the kit's OutlineView and in QTreeView
# over QStandardItemModel, offscreen, each in its own process; prints each and the ratios against the
# tree (below 1 means the kit is faster or smaller). "kit-rowviews" is the kit list as the feature
# screens drive it, with a new row view from the delegate for every row. The modes run alternately
# ROUNDS times (default 3) and the best time of each is kept, so a busy machine disturbs the ratios less.
# Usage: bench/outline_rows.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/outline_rows"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }
export QT_QPA_PLATFORM=offscreen
rounds="${ROUNDS:-3}"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((i = 0; i < rounds; i++)); do
  for mode in kit kit-rowviews tree; do
    echo "$("$tool" "$mode" 2>/dev/null | tr '\n' ' ')" >>"$out"
  done
done
cat "$out"
python3 - "$out" <<'PY'
import sys
best = {}
for line in open(sys.argv[1]):
    fields = dict(f.split("=", 1) for f in line.split())
    mode = fields.pop("mode")
    b = best.setdefault(mode, {})
    for key, value in fields.items():
        b[key] = min(b.get(key, float("inf")), float(value))
t = best["tree"]
for mode in ("kit", "kit-rowviews"):
    k = best[mode]
    for key, label in [("reload_ms", "reload"), ("page_ms", "time per page"), ("wheel_ms", "time per wheel step"),
                       ("peak_kb", "peak memory")]:
        print("%-12s %-20s %10.3f  tree %10.3f  ratio %.2f" % (mode, label, k[key], t[key], k[key] / t[key]))
PY
