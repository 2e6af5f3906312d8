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
if [ ! -f "$data/.complete" ]; then
  rm -rf "$data"
  mkdir -p "$data"
  python3 - "$data" <<'PY'
import os, sys
base = sys.argv[1]
for d in range(2000):
    folder = os.path.join(base, "group%02d" % (d % 40), "folder%04d" % d)
    os.makedirs(folder, exist_ok=True)
    for f in range(100):
        with open(os.path.join(folder, "file%03d.dat" % f), "wb") as out:
            out.write(b"x" * ((d * 100 + f) % 3000))
PY
  touch "$data/.complete"
fi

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
