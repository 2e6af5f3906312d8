#!/usr/bin/env bash
# Times Zerade against the tools a user would otherwise run, on about 200 MB of generated mixed files:
#   every member of a deflate archive extracted to memory: zerade-list vs "unzip -p" and "bsdtar -xOf"
#   one GZIP stream decoded: zerade-gunzip vs "gzip -dc"
# Prints ratios (Zerade time / peer time; below 1 means Zerade is faster) from one run.
# Needs tools/build first. Data goes to /tmp/zerade-bench (kept between runs; delete to regenerate).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
list="$root/build/bench/zerade-list"
gunzip="$root/build/bench/zerade-gunzip"
work=/tmp/zerade-bench
megabytes="${ZERADE_BENCH_MB:-200}"

if [ ! -f "$work/archive.zip" ]; then
    rm -rf "$work"
    bash "$root/bench/zerade-data.sh" "$megabytes" "$work/data"
    (cd "$work/data" && zip -q -r "$work/archive.zip" .)
    find "$work/data" -type f | sort | xargs cat > "$work/stream"
    gzip -c -6 "$work/stream" > "$work/stream.gz"
    rm -f "$work/stream"
fi

seconds() {  # command... → wall time in seconds, output discarded
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

ratio() { echo "scale=2; $1 / $2" | bc -l; }

echo "archive: $(du -m "$work/archive.zip" | cut -f1) MB, $(unzip -Z1 "$work/archive.zip" | wc -l) entries; gzip stream: $(du -m "$work/stream.gz" | cut -f1) MB"
cat "$work/archive.zip" "$work/stream.gz" > /dev/null  # same page-cache start for every tool

t_zerade=$(seconds "$list" "$work/archive.zip")
t_unzip=$(seconds unzip -p "$work/archive.zip")
t_bsdtar=$(seconds bsdtar -xOf "$work/archive.zip")
t_gunzip=$(seconds "$gunzip" "$work/stream.gz")
t_gzip=$(seconds gzip -dc "$work/stream.gz")

printf 'extract all:  zerade-list %.2fs  unzip -p %.2fs  bsdtar -xOf %.2fs\n' "$t_zerade" "$t_unzip" "$t_bsdtar"
printf '  ratio zerade/unzip %s   zerade/bsdtar %s\n' "$(ratio "$t_zerade" "$t_unzip")" "$(ratio "$t_zerade" "$t_bsdtar")"
printf 'gzip decode:  zerade-gunzip %.2fs  gzip -dc %.2fs\n' "$t_gunzip" "$t_gzip"
printf '  ratio zerade/gzip %s\n' "$(ratio "$t_gunzip" "$t_gzip")"
