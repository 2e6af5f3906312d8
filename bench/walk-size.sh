#!/usr/bin/env bash
# Times the engine's directory walk with size measurement (getListFromUrls, every item kept) against
# du -sb on a generated tree of 200,000 files in 20,000 folders, warm cache, and checks its counts
# against find. The tree has 50 top folders, each walked as its own root (roots run in parallel).
# Usage: bench/walk-size.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/walk-size"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }

data="/tmp/kelvra-bench-walk-size"
python3 "$root/bench/make-tree.py" "$data" --folders 20000 --files 10 --max-size 5000 --levels 50 7

now() { date +%s%N; }

# Warm the cache and check the counts: files and bytes as find sees regular files, folders below the roots.
files=$(find "$data" -mindepth 2 -type f | wc -l)
folders=$(find "$data" -mindepth 2 -type d | wc -l)
bytes=$(find "$data" -mindepth 2 -type f -printf '%s\n' | awk '{s+=$1} END {print s+0}')
ours=$("$tool" "$data"/top*)
if [ "$ours" = "$(printf '%s\t%s\t%s' "$files" "$folders" "$bytes")" ]; then
  echo "counts: identical to find (files $files, folders $folders, bytes $bytes)"
else
  echo "counts: DIFFER: walk-size '$ours' find '$files $folders $bytes'"; exit 1
fi

start=$(now); "$tool" "$data"/top* >/dev/null; end=$(now); walkms=$(( (end - start) / 1000000 ))
start=$(now); du -sb "$data" >/dev/null; end=$(now); dums=$(( (end - start) / 1000000 ))
echo "walk-size: ${walkms} ms   du -sb: ${dums} ms"
python3 -c "import sys; w,d=map(float,sys.argv[1:]); print('ratio du/walk-size = %.2f (goal > 1.0)' % (d/max(w,1)))" "$walkms" "$dums"
"$tool" --stats "$data"/top* 2>&1 >/dev/null | sed 's/^/memory: /'
