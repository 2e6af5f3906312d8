#!/usr/bin/env bash
# Runs zerade-list and zerade-gunzip on archives made by other tools (zip, bsdtar, gzip) and compares
# what they report with unzip's listing and gzip's output. Needs tools/build first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
list="$root/build/bench/zerade-list"
gunzip="$root/build/bench/zerade-gunzip"
work="$(mktemp -d /tmp/zerade-check.XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0

expected_listing() {  # name<TAB>size<TAB>crc from unzip's verbose listing, central directory order
    unzip -v "$1" | awk '/^--------/ { inside = !inside; next }
        inside { name = $0; sub(/^ *[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +/, "", name);
                 if (name !~ /^__MACOSX\//) printf "%s\t%s\t%s\n", name, $1, $7 }'
}

check_zip() {  # archive [listing source]
    local got want
    got="$("$list" "$1" 2>&1)" || true
    want="$(expected_listing "${2:-$1}")"
    if [ "$got" == "$want" ]; then echo "ok    $(basename "$1")"; else
        echo "FAIL  $(basename "$1")"; diff <(echo "$want") <(echo "$got") | head -5; failures=$((failures + 1)); fi
}

check_gzip() {
    if cmp -s <("$gunzip" "$1") <(gzip -dc "$1"); then echo "ok    $(basename "$1")"; else
        echo "FAIL  $(basename "$1")"; failures=$((failures + 1)); fi
}

bash "$root/bench/zerade-data.sh" 24 "$work/data"
(cd "$work/data" && zip -q -r "$work/zip-default.zip" . && zip -q -r -9 -fz "$work/zip64.zip" . &&
    zip -q -r -s 1m "$work/split.zip" . && bsdtar -a -cf "$work/bsdtar.zip" . && bsdtar --options zip:compression=store -a -cf "$work/bsdtar-stored.zip" .)
zip -q -s 0 "$work/split.zip" --out "$work/split-joined.zip"

fixtures="$root/tests/fixtures/zerade"
for a in "$fixtures/plain.zip" "$fixtures/zip64.zip" "$fixtures/stored.zip" "$fixtures/descriptor.zip" \
         "$work/zip-default.zip" "$work/zip64.zip" "$work/bsdtar.zip" "$work/bsdtar-stored.zip"; do
    check_zip "$a"
done
zip -q -s 0 "$fixtures/plain-split.zip" --out "$work/fixture-joined.zip"
check_zip "$fixtures/plain-split.zip" "$work/fixture-joined.zip"
check_zip "$work/split.zip" "$work/split-joined.zip"

big="$(find "$work/data" -name '*.txt' | head -1)"
gzip -c -9 "$big" > "$work/words.gz"
gzip -c -1 "$(find "$work/data" -name '*.hex' | head -1)" > "$work/hex.gz"
for g in "$fixtures/notes.txt.gz" "$fixtures/a-noname.gz" "$work/words.gz" "$work/hex.gz"; do check_gzip "$g"; done

echo "failures: $failures"
[ "$failures" -eq 0 ]
