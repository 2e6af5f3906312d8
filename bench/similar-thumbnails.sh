#!/usr/bin/env bash
# The similar-image review screen's thumbnails: a group of 500 JPEGs of make-pictures.py shown in the
# grid (offscreen) and scrolled through until every thumbnail is painted, against
# gdk-pixbuf-thumbnailer -s 150 over the same files with xargs -P on all cores; then reviewReload() of
# 2,000 groups against QTreeView over QStandardItemModel. Prints the ratios from one run, the longest
# GUI stall and peak memory. Goals: thumbnails at least 2x faster, reload no slower, no stall over
# 50 ms, memory within the loader's cache bound (64 MiB) plus 32 MiB.
# Usage: bench/similar-thumbnails.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/similar-thumbnails"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }
py=/usr/bin/python3; [ -x "$py" ] || py=python3
command -v gdk-pixbuf-thumbnailer >/dev/null || { echo "missing gdk-pixbuf-thumbnailer (tools/install-deps)"; exit 1; }

data="/tmp/kelvra-bench-pictures"
"$py" "$root/bench/make-pictures.py" "$data"
list="$(mktemp)"; out="$(mktemp -d)"
find "$data" -type f -name '*.jpg' | sort | sed -n '1,500p' > "$list"  # sed reads all: no SIGPIPE under pipefail
xargs cat < "$list" > /dev/null

now() { date +%s%N; }
start=$(now); xargs -a "$list" "$tool" --grid | tee "$out/grid.txt"; end=$(now); ours=$(( (end - start) / 1000000 ))
start=$(now)
nl -ba "$list" | xargs -P "$(nproc)" -L 1 sh -c 'gdk-pixbuf-thumbnailer -s 150 "$1" "'"$out"'/$0.png"'
end=$(now); theirs=$(( (end - start) / 1000000 ))
echo "thumbnails: ours ${ours} ms (whole program)   gdk-pixbuf-thumbnailer ${theirs} ms"
python3 -c "import sys; o,t=map(float,sys.argv[1:]); print('  ratio gdk-pixbuf-thumbnailer/ours = %.2f (goal >= 2)' % (t/max(o,1)))" "$ours" "$theirs"
"$tool" --reload 2000
rm -rf "$out" "$list"
