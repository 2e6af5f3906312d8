#!/usr/bin/env bash
# Ticks and unticks a category of 100,000 files shown in a list, through the Doing screen base in the
# kit's outline and item by item in QTreeView over QStandardItemModel, offscreen, each in its own
# process; prints each and the ratios against the tree. Goal: a ratio of at most 1 for each pass, and
# a longest GUI-thread stall (stall_ms) of at most 0.1 of the tree's.
# Usage: bench/check_propagation.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/check_propagation"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }
"$root/bench/best-of-rounds.sh" "$tool" tree kit
# The detail list's full reload of a flat 100,000-file category (filter, size sort, outline reload,
# first paint) and its tick passes with its own cells, against QTreeView over QStandardItemModel
# refilled with the same rows. Goal: reload_ms ratio at most 1; tick goals as above.
"$root/bench/best-of-rounds.sh" "$tool" treelist lists
