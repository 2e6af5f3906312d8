#!/usr/bin/env bash
# The privacy home screen's two waits: browser detection among 2,000 processes of this user against
# pgrep (procps), and the scan through the driver, with the GUI loop's longest stall, against sqlite3
# running the selects the scan runs (bench/privacy-selects.sh) on the privacy-scan benchmark's profiles.
# Ratios from one run.
# Usage: bench/privacy-home.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/bench/privacy-selects.sh"
build="${1:-$root/build}"
tool="$build/bench/privacy_home"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }
command -v pgrep >/dev/null || { echo "pgrep missing (Debian package procps)"; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 missing (Debian package sqlite3)"; exit 1; }

now() { date +%s%N; }
ratio() { python3 -c "import sys; o,p=map(float,sys.argv[1:3]); print('%s = %.2f (goal <= %s)' % (sys.argv[3], o/max(p,0.01), sys.argv[4]))" "$@"; }

# Detection: the tool holds 2,000 sleeping children while it times itself; pgrep runs meanwhile.
for i in $(seq 2000); do sleep 600 & done
start=$(now); for i in 1 2 3 4 5; do pgrep -u "$(id -u)" -x chromium >/dev/null || true; done
theirs=$(python3 -c "import sys; print((int(sys.argv[1]))/5e6)" $(( $(now) - start )))
kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true
ours=$("$tool" detect 2000 | awk -F'\t' '$1=="detect-ms" {print $2}')
echo "detection: ${ours} ms   pgrep: ${theirs} ms"
ratio "$ours" "$theirs" "ratio detection/pgrep" 2.0

# Scan through the driver with the window's loop running.
data="/tmp/kelvra-bench-privacy"
python3 "$root/bench/make-browser-profiles.py" "$data/home"
mkdir -p "$data/root"
chrome="$data/home/.config/google-chrome/Default"
firefox="$data/home/.mozilla/firefox/bench.default-release"
result=$(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$data/home" KELVRA_ROOT="$data/root" "$tool" scan)
ours=$(echo "$result" | awk -F'\t' '$1=="scan-ms" {print $2}')
stall=$(echo "$result" | awk -F'\t' '$1=="stall-ms" {print $2}')
guicpu=$(echo "$result" | awk -F'\t' '$1=="gui-cpu-ms" {print $2}')
start=$(now)
privacy_selects "$chrome" "$firefox" >/dev/null
theirs=$(( ($(now) - start) / 1000000 ))
echo "scan through the driver: ${ours} ms   sqlite3 (the scan's selects): ${theirs} ms   longest GUI stall: ${stall} ms (goal <= 100)   GUI thread CPU: ${guicpu} ms"
ratio "$ours" "$theirs" "ratio scan/sqlite3" 2.0
