#!/usr/bin/env bash
# Times the disk analysis scan on a generated tree of 200,000 files (20,000 folders of 10 files)
# against du -sb and, when installed, gdu -n -p, warm cache; checks its sizes against what du
# reports for the files alone; prints ratios from one run and the peak memory per node.
# Usage: bench/disk-analysis.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/disk-analysis"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }

data="/tmp/kelvra-bench-disk-analysis"
python3 "$root/bench/make-tree.py" "$data" --folders 20000 --files 10 --max-size 5000 --levels 50 400

# Check: per top-level folder, the sum of file sizes as du sees them (apparent sizes of the files
# alone, folders' own sizes left out, which is what the scan measures).
expected=$(for top in $(ls "$data" | sort); do
  printf '%s\t%s\n' "$(find "$data/$top" \( -type f -o -type l \) -printf '%s\n' | awk '{s+=$1} END {print s+0}')" "$top"
done)
expected_total=$(echo "$expected" | awk -F'\t' '{s+=$1} END {print s+0}')
ours=$("$tool" "$data")
if [ "$ours" = "$(printf '%s\ntotal\t%s' "$expected" "$expected_total")" ]; then
  echo "sizes: identical to the file sizes du/find report (total $expected_total bytes)"
else
  echo "sizes: DIFFER"; diff <(echo "$ours") <(printf '%s\ntotal\t%s\n' "$expected" "$expected_total") | head; exit 1
fi

now() { date +%s%N; }
time_of() { local start end; start=$(now); "$@" >/dev/null 2>&1; end=$(now); echo $(( (end - start) / 1000000 )); }

ms=$(time_of "$tool" "$data")
dums=$(time_of du -sb "$data")
echo "disk-analysis: ${ms} ms   du -sb: ${dums} ms"
python3 -c "import sys; o,d=map(float,sys.argv[1:]); print('ratio du/disk-analysis = %.2f (goal > 1.0)' % (d/max(o,1)))" "$ms" "$dums"
if command -v gdu >/dev/null; then
  gdums=$(time_of gdu -n -p "$data")
  echo "gdu -n -p: ${gdums} ms"
  python3 -c "import sys; o,g=map(float,sys.argv[1:]); print('ratio disk-analysis/gdu = %.2f (goal <= 1.5)' % (o/max(g,1)))" "$ms" "$gdums"
else
  echo "gdu: not installed (Debian package gdu), comparison skipped"
fi

nodes=$(find "$data" -mindepth 1 | wc -l)
peak_kb=$( { /usr/bin/time -f '%M' "$tool" "$data" >/dev/null; } 2>&1 | tail -1 )
python3 -c "import sys; k,n=map(float,sys.argv[1:]); print('peak memory %.0f MiB, %.0f bytes per node' % (k/1024, k*1024/n))" "$peak_kb" "$nodes"
