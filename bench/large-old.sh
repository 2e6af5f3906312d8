#!/usr/bin/env bash
# Times the large and old files scan (the application's driver over the engine, `large-old-scan`)
# against `find` listing the same files, on a generated home of 200,000 small files in 20,000 folders
# and 20,000 sparse files above 50 MiB (an eleventh of them in hidden folders), warm cache. First checks
# that both list the same paths, sizes and times. Prints the ratio from one run (goal: within 1.5 x find).
# Usage: bench/large-old.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/large-old-scan"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }

home="/tmp/kelvra-bench-large-old"
python3 "$root/bench/make-tree.py" "$home" --folders 20000 --files 10 --max-size 5000 --levels 50 7 --large 20000

now() { date +%s%N; }
peer() { find "$home" -path '*/.*' -prune -o -type f -size +51200k -printf '%s\t%T@\t%p\n'; }

# Warm the cache and compare what both list (find's times cut to whole seconds).
ours=$(HOME="$home" "$tool" | awk -F'\t' '$1 == "file" {print $2 "\t" $3 "\t" $4}')
theirs=$(peer | awk -F'\t' '{split($2, t, "."); print $1 "\t" t[1] "\t" $3}' | LC_ALL=C sort -t$'\t' -k3)
ours=$(printf '%s\n' "$ours" | LC_ALL=C sort -t$'\t' -k3)
if [ "$ours" = "$theirs" ]; then
  echo "files: identical to find ($(printf '%s\n' "$ours" | wc -l) files)"
else
  echo "files: DIFFER from find"; diff <(printf '%s\n' "$ours") <(printf '%s\n' "$theirs") | head -10; exit 1
fi

start=$(now); HOME="$home" "$tool" >/dev/null; end=$(now); scanms=$(( (end - start) / 1000000 ))
start=$(now); peer >/dev/null; end=$(now); findms=$(( (end - start) / 1000000 ))
echo "large-old-scan: ${scanms} ms   find: ${findms} ms"
python3 -c "import sys; s,f=map(float,sys.argv[1:]); print('ratio large-old-scan/find = %.2f (goal <= 1.5)' % (s/max(f,1)))" "$scanms" "$findms"
