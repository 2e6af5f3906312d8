#!/usr/bin/env bash
# Times the similar-image fingerprints (similar-fingerprint, one global-queue job per file) against
# findimagedupes -R -q -q on the 2,000 pictures of make-pictures.py, warm cache, ratio from one run;
# checks the gray samples against a box average of PIL's own; and measures what hostile files add
# to the peak resident memory.
# Usage: bench/similar-fingerprint.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/similar-fingerprint"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }
# Debian's Pillow lives with the system interpreter.
py=/usr/bin/python3; [ -x "$py" ] || py=python3
command -v findimagedupes >/dev/null || { echo "missing findimagedupes (tools/install-deps)"; exit 1; }

data="/tmp/kelvra-bench-pictures"
"$py" "$root/bench/make-pictures.py" "$data"
mapfile -t files < <(find "$data" -type f \( -name '*.jpg' -o -name '*.png' \) | sort)
cat "${files[@]}" > /dev/null

now() { date +%s%N; }
out="$(mktemp)"
start=$(now); "$tool" "${files[@]}" > "$out"; end=$(now); ours=$(( (end - start) / 1000000 ))
start=$(now); findimagedupes -R -q -q "$data" > /dev/null; end=$(now); peer=$(( (end - start) / 1000000 ))
echo "similar-fingerprint: ${ours} ms for ${#files[@]} files   findimagedupes: ${peer} ms"
python3 -c "import sys; o,p=map(float,sys.argv[1:]); print('ratio findimagedupes/similar-fingerprint = %.2f (goal >= 3)' % (p/max(o,1)))" "$ours" "$peer"

# The check: every file fingerprinted, gray samples near PIL's box average of the whole picture.
"$py" - "$out" <<'PY'
import sys
from PIL import Image
worst, total, count, missing = 0, 0, 0, 0
for line in open(sys.argv[1]):
    path, *rest = line.rstrip("\n").split("\t")
    if rest == ["-"]:
        missing += 1
        continue
    gray = [int(v) for v in rest[1].split(",")]
    cells = Image.open(path).convert("RGB").resize((7, 6), Image.BOX).getdata()
    expected = [int(r * 0.3) + int(g * 0.59) + int(b * 0.11) for r, g, b in cells]
    diffs = [abs(a - b) for a, b in zip(gray, expected)]
    worst, total, count = max(worst, max(diffs)), total + sum(diffs), count + len(diffs)
print("check: %d files without a fingerprint; gray vs box average: mean |diff| %.2f, worst %d"
      % (missing, total / max(count, 1), worst))
sys.exit(1 if missing or total / max(count, 1) > 3 else 0)
PY
rm -f "$out"

hostile="/tmp/kelvra-bench-hostile"
"$py" "$root/bench/make-hostile-pictures.py" "$hostile"
base=$("$tool" --stats "$hostile/good.png" 2>&1 >/dev/null | sed -E 's/.*peak resident ([0-9]+) KiB/\1/')
withHostile=$("$tool" --stats "$hostile"/*.jpg "$hostile"/*.png 2>&1 >/dev/null | sed -E 's/.*peak resident ([0-9]+) KiB/\1/')
echo "memory: one good picture ${base} KiB peak, with every hostile file ${withHostile} KiB; added $(( (withHostile - base) / 1024 )) MiB (goal < 64)"
