#!/usr/bin/env bash
# Times the privacy scan on a generated home (Chromium and Firefox profiles in their full schemas:
# 200,000 visits over 20,000 pages and 20,000 cookies each) against sqlite3 running the same
# selects to /dev/null; prints the ratio from one run and the peak memory per record.
# Usage: bench/privacy-scan.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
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
peers() {
  sqlite3 -readonly "$chrome/History" \
    "select visits.id, urls.url, urls.title, visits.visit_time from visits inner join urls on visits.url = urls.id;" \
    "select id, target_path, start_time from downloads order by start_time desc;" \
    "select urls.id, urls.url, urls.title from urls inner join keyword_search_terms on keyword_search_terms.url_id = urls.id;"
  sqlite3 -readonly "$chrome/Cookies" "select host_key, creation_utc from cookies order by creation_utc desc;"
  sqlite3 -readonly "$chrome/Login Data" "select origin_url, signon_realm, username_value, date_created from logins;"
  sqlite3 -readonly "$chrome/Web Data" "select name, value, date_created from autofill;"
  sqlite3 -readonly "$firefox/places.sqlite" \
    "select moz_historyvisits.id, moz_historyvisits.place_id, moz_places.url, moz_historyvisits.visit_date from moz_places inner join moz_historyvisits on moz_historyvisits.place_id = moz_places.id order by moz_places.id, moz_historyvisits.visit_date desc;" \
    "select moz_annos.id, moz_annos.content, moz_annos.dateAdded from moz_annos inner join moz_anno_attributes on moz_annos.anno_attribute_id = moz_anno_attributes.id where moz_anno_attributes.name = 'downloads/destinationFileURI';" \
    "select moz_keywords.id, moz_keywords.keyword, moz_places.url, moz_places.last_visit_date from moz_places inner join moz_keywords on moz_keywords.place_id = moz_places.id;"
  sqlite3 -readonly "$firefox/cookies.sqlite" "select id, host, creationTime from moz_cookies;"
  sqlite3 -readonly "$firefox/formhistory.sqlite" "select id, fieldname, firstUsed from moz_formhistory;"
}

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
