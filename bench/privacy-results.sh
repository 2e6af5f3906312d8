#!/usr/bin/env bash
# The privacy results screen on a generated Chromium profile of 100,000 visits: reviewReload() with
# Visit History expanded and a left select-all untick then tick, each to the painted screen, against
# QTreeView over QStandardItemModel with 100,000 checkable rows (as bench/outline_rows.sh); then the
# clean of everything through the drivers against bleachbit --clean with its history and cookie
# options (Debian package bleachbit) on copies of the home; the longest GUI-thread stall (5 ms timer)
# of our runs. Ratios from one run (goals: no slower than each peer; no stall over 100 ms).
# Usage: bench/privacy-results.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/privacy_results"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }
command -v bleachbit >/dev/null || { echo "bleachbit missing (Debian package bleachbit)"; exit 1; }

data="/tmp/kelvra-bench-privacy-results"
python3 "$root/bench/make-browser-profiles.py" "$data/home" --visits 100000 --pages 10000
mkdir -p "$data/root"
run() { env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$1" KELVRA_ROOT="$data/root" "$tool" "${@:2}"; }
field() { awk -F'\t' -v k="$1" '$1==k {print $2}'; }
ratio() { python3 -c "import sys; o,p=map(float,sys.argv[1:3]); print('%s = %.2f (goal <= 1.0)' % (sys.argv[3], o/max(p,0.01)))" "$@"; }

screen=$(run "$data/home" screen)
tree=$("$tool" tree 100000)
echo "$screen" | sed 's/^/ours  /'
echo "$tree" | sed 's/^/tree  /'
for pass in reload-ms untick-ms tick-ms; do
  ratio "$(echo "$screen" | field $pass)" "$(echo "$tree" | field $pass)" "ratio $pass ours/QTreeView"
done

ours="$data/clean-ours"; theirs="$data/clean-bleachbit"
rm -rf "$ours" "$theirs" && cp -a "$data/home" "$ours" && cp -a "$data/home" "$theirs"
clean=$(run "$ours" clean)
echo "$clean" | sed 's/^/clean /'
now() { date +%s%N; }
start=$(now)
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$theirs" bleachbit --clean \
  google_chrome.history google_chrome.cookies firefox.url_history firefox.cookies >/dev/null 2>&1 || true
theirms=$(( ($(now) - start) / 1000000 ))
echo "bleachbit --clean: ${theirms} ms"
ratio "$(echo "$clean" | field clean-ms)" "$theirms" "ratio clean ours/bleachbit"
echo "longest GUI stall: screen $(echo "$screen" | field stall-ms) ms, clean $(echo "$clean" | field stall-ms) ms (goal <= 100)"
