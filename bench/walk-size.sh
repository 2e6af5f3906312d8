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
if [ ! -f "$data.complete" ]; then
  rm -rf "$data"
  mkdir -p "$data"
  python3 - "$data" <<'PY'
import os, sys
base = sys.argv[1]
for d in range(20000):
    folder = os.path.join(base, "top%02d" % (d % 50), "mid%02d" % (d % 7), "folder%05d" % d)
    os.makedirs(folder, exist_ok=True)
    for f in range(10):
        with open(os.path.join(folder, "file%02d.dat" % f), "wb") as out:
            out.write(b"x" * ((d * 10 + f) % 5000))
PY
  touch "$data.complete"
fi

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
