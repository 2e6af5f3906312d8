#!/usr/bin/env bash
# The Shredder tool on one picked folder of 20,000 small files (about 4 KiB each):
#  - making its item (the size walk, on the GUI thread) against `du -sb` on the same tree;
#  - the shred (three synced passes per file, then removal) against
#    `find DIR -type f -exec shred -n 3 -u {} +` followed by `rm -r DIR`.
# Ratios from one run. Goals: making the item within 1.5x of du; the shred no slower than the peer.
# Usage: bench/shredder.sh [build dir] [data folder]   (defaults: build, /tmp/kelvra-bench-shredder)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
data="${2:-/tmp/kelvra-bench-shredder}"
tool="$build/bench/shredder"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }
for peer in du find shred; do command -v "$peer" >/dev/null || { echo "missing $peer"; exit 1; }; done

python3 "$root/bench/make-tree.py" "$data/source" --folders 200 --files 100 --max-size 4097 --levels 10
now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }

rm -rf "$data/ours" "$data/peer"
cp -a "$data/source" "$data/ours"
cp -a "$data/source" "$data/peer"
sync

start=$(now); du -sb "$data/ours" >/dev/null; end=$(now)
du_ms=$(ms "$start" "$end")

"$tool" "$data/ours" >"$data/ours.out" 2>"$data/ours.err"
create_ms=$(awk -F'\t' '$1 == "create_ms" { print $2 }' "$data/ours.err")
shred_ms=$(awk -F'\t' '$1 == "shred_ms" { print $2 }' "$data/ours.err")
[ ! -e "$data/ours" ] || { echo "ours left the folder behind"; cat "$data/ours.out"; exit 1; }

start=$(now); find "$data/peer" -type f -exec shred -n 3 -u {} +; rm -r "$data/peer"; end=$(now)
peer_ms=$(ms "$start" "$end")

echo "make the item of 20,000 files: ours ${create_ms} ms, du -sb ${du_ms} ms"
awk -v o="$create_ms" -v p="$du_ms" 'BEGIN { if (p < 1) p = 1; printf "ratio ours/du: %.2f (goal: <= 1.50)\n", o / p }'
echo "shred 20,000 files: ours ${shred_ms} ms, find + shred -n 3 -u + rm -r ${peer_ms} ms"
awk -v o="$shred_ms" -v p="$peer_ms" 'BEGIN { if (p < 1) p = 1; printf "ratio ours/peer: %.2f (goal: <= 1.00)\n", o / p }'
