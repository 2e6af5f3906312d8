#!/usr/bin/env bash
# Duplicate scan benchmark. Makes a seeded tree (100,000 files of 1-128 KiB in 1,000 folders, 20 %
# copies in groups of 2-4 with some hard links, 5 % same size but other content, 16 files of
# 32-256 MiB half duplicated, 20 copied folders), checks that duplicates-scan --limit 0 finds the
# groups jdupes -r -H finds (normalised as bench/README.md says), then times it against jdupes,
# rdfind and fdupes with a warm cache and prints ratios from one run. With --memory it also
# compares peak memory with jdupes's on 1,000,000 small files.
# Usage: bench/duplicates.sh [build dir] [--memory]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
memory=0
for argument in "$@"; do
  case "$argument" in
    --memory) memory=1 ;;
    *) build="$argument" ;;
  esac
done
tool="$build/bench/duplicates-scan"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }
for peer in jdupes rdfind fdupes; do
  command -v "$peer" >/dev/null || { echo "missing $peer (Debian package $peer; tools/install-deps)"; exit 1; }
done

data="/tmp/kelvra-bench-duplicates"
python3 "$root/bench/make-tree.py" "$data" --duplicates 1 --folders 1000 --files 100000 --max-size 131072 \
  --big 16 --copied-folders 20
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Groups as sorted lists of paths; a peer's paths at or below a folder copy the engine reported, and
# paths the engine never considers (hidden, at or below the skip size), are dropped first.
compare() {
  python3 - "$1" "$2" "$3" <<'PY'
import os, sys
def groups(name):
    data = open(name, "rb").read()
    result, current = [], []
    for token in data.split(b"\0"):
        if token:
            current.append(token)
        elif current:
            result.append(current)
            current = []
    return result
ours, theirs, limit = groups(sys.argv[1]), groups(sys.argv[2]), int(sys.argv[3]) * 1024
folders = [p for g in ours for p in g if p.endswith(b"/")]
def considered(path):
    if any(path.startswith(f) for f in folders):
        return False
    if any(part.startswith(b".") for part in path.split(b"/") if part):
        return False
    return os.lstat(path).st_size > limit
normal = sorted(sorted(g) for g in ([p for p in g if considered(p)] for g in theirs) if len(g) > 1)
mine = sorted(sorted(g) for g in ours if not any(p.endswith(b"/") for p in g))
print("groups: ours %d file groups and %d folder groups, peer %d file groups after normalising"
      % (len(mine), len(ours) - len(mine), len(normal)))
if mine != normal:
    only_ours = [g for g in mine if g not in normal]
    only_peer = [g for g in normal if g not in mine]
    print("groups DIFFER: %d only ours, %d only the peer's" % (len(only_ours), len(only_peer)))
    for g in (only_ours + only_peer)[:5]:
        print("  ", [p.decode(errors="replace") for p in g])
    sys.exit(1)
print("groups: identical")
PY
}

# Warm the cache.
find "$data" -type f -exec cat {} + >/dev/null
"$tool" --limit 0 -0 "$data" > "$work/ours"
jdupes -r -H -q -0 "$data" > "$work/jdupes"
compare "$work/ours" "$work/jdupes" 0

now() { date +%s%N; }
time_of() { local start end; start=$(now); (cd "$work" && "$@" >/dev/null 2>&1); end=$(now); echo $(( (end - start) / 1000000 )); }
ours_ms=$(time_of "$tool" --limit 0 "$data")
jdupes_ms=$(time_of jdupes -r -H -q "$data")
rdfind_ms=$(time_of rdfind -removeidentinode false -dryrun true "$data")
fdupes_ms=$(time_of fdupes -r -H -n -q "$data")
echo "duplicates-scan: ${ours_ms} ms   jdupes: ${jdupes_ms} ms   rdfind: ${rdfind_ms} ms   fdupes: ${fdupes_ms} ms"
python3 -c "import sys; o,j,r,f=map(float,sys.argv[1:]); print('ratio duplicates-scan/jdupes = %.2f (goal <= 1.0), /rdfind = %.2f, /fdupes = %.2f' % (o/max(j,1), o/max(r,1), o/max(f,1)))" \
  "$ours_ms" "$jdupes_ms" "$rdfind_ms" "$fdupes_ms"

if [ "$memory" = 1 ]; then
  small="/tmp/kelvra-bench-duplicates-small"
  python3 "$root/bench/make-tree.py" "$small" --duplicates 2 --folders 1000 --files 1000000 --max-size 4096 \
    --big 0 --copied-folders 0
  peak() { /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null 2>&1; tail -1 "$work/peak"; }
  ours_kb=$(peak "$tool" --limit 0 "$small")
  jdupes_kb=$(peak jdupes -r -H -q "$small")
  python3 -c "import sys; o,j=map(float,sys.argv[1:]); print('peak memory on 1,000,000 files: duplicates-scan %.0f MiB, jdupes %.0f MiB, ratio %.2f (goal <= 1.5)' % (o/1024, j/1024, o/max(j,1)))" \
    "$ours_kb" "$jdupes_kb"
fi
