#!/usr/bin/env bash
# Times the directory enumerator (walk + lstat of every entry) against find and du on a generated tree
# of 200,000 files (2,000 folders of 100 files), warm cache, and checks that it lists what find lists.
# Usage: bench/enumerate.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/enumerate"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }

data="/tmp/kelvra-bench-enumerate"
python3 "$root/bench/make-tree.py" "$data" --folders 2000 --files 100 --max-size 3000 --levels 40

now() { date +%s%N; }
time_of() { local start end; start=$(now); "$@" >/dev/null; end=$(now); echo $(( (end - start) / 1000000 )); }

# Warm the cache and check the listing against find's (order aside).
find "$data" -mindepth 1 -printf '%d\t%y\t%s\t%P\n' | sort >/tmp/kelvra-bench-enumerate.find
"$tool" "$data" | sort >/tmp/kelvra-bench-enumerate.ours
if cmp -s /tmp/kelvra-bench-enumerate.find /tmp/kelvra-bench-enumerate.ours; then
  echo "listing: identical to find ($(wc -l </tmp/kelvra-bench-enumerate.ours) entries)"
else
  echo "listing: DIFFERS from find"; diff /tmp/kelvra-bench-enumerate.find /tmp/kelvra-bench-enumerate.ours | head; exit 1
fi

ours=$(time_of "$tool" "$data")
findms=$(time_of find "$data" -printf '%s\n')
dums=$(time_of du -sb "$data")
echo "enumerate: ${ours} ms   find -printf '%s': ${findms} ms   du -sb: ${dums} ms"
python3 -c "import sys; o,f,d=map(float,sys.argv[1:]); o=max(o,1); print('ratio find/enumerate = %.2f (goal >= 1.0), du/enumerate = %.2f' % (f/o, d/o))" "$ours" "$findms" "$dums"
