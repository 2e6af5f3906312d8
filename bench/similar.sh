#!/usr/bin/env bash
# Times the similar-image scan (similar-scan --seed 1 DIR 3) against findimagedupes -R -q -q DIR
# (default 90 %) on the 2,000 pictures of make-pictures.py, warm cache, ratio from one run, and
# scores both on the known pairs: recall per transform kind, and false groups (pictures of two
# bases, or an unrelated picture, in one group). Then the same on a 90-picture subset, which the
# scan groups with its exact small-set pass.
# Usage: bench/similar.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/similar-scan"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }
# Debian's Pillow lives with the system interpreter.
py=/usr/bin/python3; [ -x "$py" ] || py=python3
command -v findimagedupes >/dev/null || { echo "missing findimagedupes (tools/install-deps)"; exit 1; }

data="/tmp/kelvra-bench-pictures"
"$py" "$root/bench/make-pictures.py" "$data"
subset="/tmp/kelvra-bench-pictures-90"
rm -rf "$subset"; mkdir -p "$subset"
for b in $(seq -f '%04g' 0 17); do cp -l "$data"/base$b* "$subset"/; done
awk -F'\t' -v s="$subset" '{ n=split($1,a,"/"); m=split($2,c,"/"); if (a[n] ~ /^base00(0[0-9]|1[0-7])/) print s"/"a[n]"\t"s"/"c[m]"\t"$3 }' "$data/pairs.tsv" > "$subset/pairs.tsv"
: > "$subset/unrelated.txt"

now() { date +%s%N; }
run_set() {
  local dir="$1" label="$2" ours theirs start end oursms theirsms
  ours="$(mktemp)"; theirs="$(mktemp)"
  find "$dir" -type f -name '*.*g' -exec cat {} + > /dev/null
  start=$(now); "$tool" --seed 1 "$dir" 3 > "$ours"; end=$(now); oursms=$(( (end - start) / 1000000 ))
  start=$(now); findimagedupes -R -q -q "$dir" > "$theirs"; end=$(now); theirsms=$(( (end - start) / 1000000 ))
  echo "$label: similar-scan ${oursms} ms   findimagedupes ${theirsms} ms"
  python3 -c "import sys; o,p=map(float,sys.argv[1:]); print('  ratio findimagedupes/similar-scan = %.2f (goal >= 2)' % (p/max(o,1)))" "$oursms" "$theirsms"
  "$py" - "$dir" "$ours" "$theirs" <<'PY'
import os, re, sys
folder, ours, theirs = sys.argv[1:]
pairs = [line.rstrip("\n").split("\t") for line in open(os.path.join(folder, "pairs.tsv")) if line.strip()]
unrelated = {line.strip() for line in open(os.path.join(folder, "unrelated.txt")) if line.strip()}
def groups(path, tabbed):
    out = []
    for line in open(path):
        line = line.strip()
        if line:
            out.append(line.split("\t") if tabbed else line.split(" "))
    return out
def base_of(path):
    m = re.match(r"base(\d+)", os.path.basename(path))
    return m.group(1) if m else None
def score(name, found):
    where = {}
    for index, group in enumerate(found):
        for path in group:
            where.setdefault(path, set()).add(index)
    kinds = {}
    for base, variant, kind in pairs:
        hit = bool(where.get(base, set()) & where.get(variant, set()))
        total, ok = kinds.get(kind, (0, 0))
        kinds[kind] = (total + 1, ok + hit)
    false_groups = 0
    for group in found:
        bases = {base_of(p) for p in group if base_of(p)}
        if len(bases) > 1 or (any(p in unrelated for p in group) and len(group) > 1):
            false_groups += 1
    recall = "  ".join("%s %d/%d" % (k, ok, total) for k, (total, ok) in sorted(kinds.items()))
    print("  %-15s groups %4d  false groups %3d  recall: %s" % (name, len(found), false_groups, recall))
score("similar-scan", groups(ours, True))
score("findimagedupes", groups(theirs, False))
PY
  rm -f "$ours" "$theirs"
}
run_set "$data" "2,000 pictures"
run_set "$subset" "90 pictures"
