#!/usr/bin/env bash
# Shared by the screen benchmarks: runs TOOL once per mode (PEER last), ROUNDS times (default 3)
# alternately so a busy machine disturbs the ratios less, keeps the best (smallest) value of every
# key=value line per mode, and prints each mode's values against PEER's with the ratio (below 1
# means the mode is faster or smaller).
# Usage: bench/best-of-rounds.sh TOOL PEER MODE...
set -euo pipefail
tool="$1"
peer="$2"
shift 2
export QT_QPA_PLATFORM=offscreen
rounds="${ROUNDS:-3}"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((i = 0; i < rounds; i++)); do
  for mode in "$@" "$peer"; do
    echo "$("$tool" "$mode" 2>/dev/null | tr '\n' ' ')" >>"$out"
  done
done
cat "$out"
python3 - "$out" "$peer" "$@" <<'PY'
import sys
best = {}
for line in open(sys.argv[1]):
    fields = dict(f.split("=", 1) for f in line.split())
    mode = fields.pop("mode")
    b = best.setdefault(mode, {})
    for key, value in fields.items():
        b[key] = min(b.get(key, float("inf")), float(value))
peer = best[sys.argv[2]]
for mode in sys.argv[3:]:
    for key, value in best[mode].items():
        if key == "rows":
            continue
        print("%-12s %-12s %12.3f  %s %12.3f  ratio %.3f" % (mode, key, value, sys.argv[2], peer[key], value / peer[key]))
PY
