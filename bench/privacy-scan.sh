#!/usr/bin/env bash
# Times the privacy scan on a generated home (Chromium and Firefox profiles in their full schemas:
# 200,000 visits over 20,000 pages and 20,000 cookies each) against sqlite3 running the same
# selects to /dev/null (bench/privacy-selects.sh); prints the ratio from one run and the peak memory per record.
# Usage: bench/privacy-scan.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/bench/privacy-selects.sh"
build="${1:-$root/build}"
tool="$build/bench/privacy-scan"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 missing (Debian package sqlite3)"; exit 1; }

data="/tmp/kelvra-bench-privacy"
python3 "$root/bench/make-browser-profiles.py" "$data/home"
mkdir -p "$data/root"
chrome="$data/home/.config/google-chrome/Default"
firefox="$data/home/.mozilla/firefox/bench.default-release"

scan() { env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$data/home" KELVRA_ROOT="$data/root" "$tool" "$@"; }
peers() { privacy_selects "$chrome" "$firefox"; }

summary=$(scan)
echo "$summary" | grep -E '^(profile|category)'
records=$(echo "$summary" | awk -F'\t' '$1=="category" {s+=$3} END {print s+0}')

now() { date +%s%N; }
start=$(now); scan >/dev/null; ours=$(( ($(now) - start) / 1000000 ))
start=$(now); peers >/dev/null; theirs=$(( ($(now) - start) / 1000000 ))
echo "privacy-scan: ${ours} ms   sqlite3 (same selects): ${theirs} ms   records: $records"
python3 -c "import sys; o,p=map(float,sys.argv[1:]); print('ratio privacy-scan/sqlite3 = %.2f (goal <= 2.0)' % (o/max(p,1)))" "$ours" "$theirs"

peak_kb=$( { env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$data/home" KELVRA_ROOT="$data/root" /usr/bin/time -f '%M' "$tool" >/dev/null; } 2>&1 | tail -1 )
python3 -c "import sys; k,n=map(float,sys.argv[1:]); print('peak memory %.0f MiB, %.0f bytes per record' % (k/1024, k*1024/max(n,1)))" "$peak_kb" "$records"
