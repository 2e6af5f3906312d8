#!/usr/bin/env bash
# Times the privacy clean on the privacy-scan benchmark's generated home: every visit and cookie of
# the Chromium and Firefox profiles erased by privacy-clean (its scan included) against
# bleachbit --clean with its Chrome and Firefox history and cookie options, each on its own fresh
# copy of the home; prints the ratio from one run and what each left behind.
# Usage: bench/privacy-clean.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/privacy-clean"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }
command -v bleachbit >/dev/null || { echo "bleachbit missing (Debian package bleachbit)"; exit 1; }

data="/tmp/kelvra-bench-privacy"
python3 "$root/bench/make-browser-profiles.py" "$data/home"
ours="$data/clean-ours"
theirs="$data/clean-bleachbit"
rm -rf "$ours" "$theirs" && cp -a "$data/home" "$ours" && cp -a "$data/home" "$theirs"
# Both copies written back before either clean runs: otherwise the first one to run shares the disk
# with the write-back of both.
sync
mkdir -p "$data/root"

chrome=".config/google-chrome/Default"
firefox=".mozilla/firefox/bench.default-release"
left() {
  echo "chrome visits $(sqlite3 "$1/$chrome/History" 'select count(*) from visits'), cookies $(sqlite3 "$1/$chrome/Cookies" 'select count(*) from cookies');" \
       "firefox visits $(sqlite3 "$1/$firefox/places.sqlite" 'select count(*) from moz_historyvisits'), cookies $(sqlite3 "$1/$firefox/cookies.sqlite" 'select count(*) from moz_cookies')"
}

now() { date +%s%N; }
phases="$(mktemp)"
trap 'rm -f "$phases"' EXIT
start=$(now)
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$ours" KELVRA_ROOT="$data/root" "$tool" \
  "Chrome:Visit History" "Chrome:Cookies" "Firefox:Visit History" "Firefox:Cookies" 2>"$phases" |
  grep -E '^(kind|result)' || true
ourms=$(( ($(now) - start) / 1000000 ))
start=$(now)
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$theirs" bleachbit --clean \
  google_chrome.history google_chrome.cookies firefox.url_history firefox.cookies >/dev/null 2>&1 || true
theirms=$(( ($(now) - start) / 1000000 ))

echo "left by privacy-clean: $(left "$ours")"
echo "left by bleachbit:     $(left "$theirs")"
echo "privacy-clean (scan and clean): ${ourms} ms ($(tr '\t\n' '= ' < "$phases"))   bleachbit --clean: ${theirms} ms   load: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 -c "import sys; o,b=map(float,sys.argv[1:]); print('ratio privacy-clean/bleachbit = %.2f (goal <= 1.0)' % (o/max(b,1)))" "$ourms" "$theirms"
