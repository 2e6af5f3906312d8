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
exec "$root/bench/best-of-rounds.sh" "$tool" tree kit kit-rowviews
