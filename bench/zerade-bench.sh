#!/usr/bin/env bash
# Times Zerade against the tools a user would otherwise run, on about 200 MB of generated mixed files:
#   every member of a deflate archive of many files extracted to memory: zerade-list vs "unzip -p" and "bsdtar -xOf"
#   the same bytes as one member of an archive, extracted the same way
#   the same bytes as one GZIP stream decoded: zerade-gunzip vs "gzip -dc"
# Prints wall time, CPU time (user + system, system in brackets) and peak memory (resident KiB) of each run
# and the ratios (Zerade / peer; below 1 means Zerade is faster) from one run, warm cache. Goals (wall time):
# GZIP at most 0.6 of gzip, extraction at most 0.5 of unzip and bsdtar, zerade-gunzip under 8 MiB whatever
# the stream's length. On a crowded machine wall time stretches with CPU time while runs wait for a core,
# so the CPU ratio tells what a run cost from how long it waited; system time is mostly first touches of
# fresh memory.
# Needs tools/build first (or a build folder as the first argument). Data goes to /tmp/zerade-bench (kept
# between runs; delete to regenerate).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
list="$build/bench/zerade-list"
gunzip="$build/bench/zerade-gunzip"
work=/tmp/zerade-bench
megabytes="${ZERADE_BENCH_MB:-200}"

if [ ! -f "$work/member.zip" ]; then
    rm -rf "$work"
    bash "$root/bench/zerade-data.sh" "$megabytes" "$work/data"
    (cd "$work/data" && zip -q -r "$work/archive.zip" .)
    find "$work/data" -type f | sort | xargs cat > "$work/stream"
    gzip -c -6 "$work/stream" > "$work/stream.gz"
    zip -q -j "$work/member.zip" "$work/stream"
    rm -f "$work/stream"
fi

measure() {  # command... → "wall-seconds peak-KiB cpu-seconds system-seconds", output discarded
    local start end usage
    usage="$(mktemp)"
    start=$(date +%s.%N)
    /usr/bin/time -f '%M %U %S' -o "$usage" "$@" > /dev/null
    end=$(date +%s.%N)
    local peak user system
    read -r peak user system < <(tail -1 "$usage")
    echo "$(echo "$end - $start" | bc -l) $peak $(echo "$user + $system" | bc -l) $system"
    rm -f "$usage"
}

ratio() { echo "scale=2; $1 / $2" | bc -l; }

report() {  # label zerade-run peer-name peer-run [peer-name peer-run]
    local label="$1" z="$2"
    shift 2
    local line ratios cpuRatios
    read -r -a zs <<< "$z"
    line="$(printf '%-22s zerade %.2fs cpu %.2fs (%.2f) %6d KiB' "$label:" "${zs[0]}" "${zs[2]}" "${zs[3]}" "${zs[1]}")"
    ratios=""
    cpuRatios=""
    while [ $# -gt 0 ]; do
        read -r -a ps <<< "$2"
        line+="$(printf '   %s %.2fs cpu %.2fs (%.2f) %6d KiB' "$1" "${ps[0]}" "${ps[2]}" "${ps[3]}" "${ps[1]}")"
        ratios+="   zerade/$1 $(ratio "${zs[0]}" "${ps[0]}")"
        cpuRatios+="   zerade/$1 $(ratio "${zs[2]}" "${ps[2]}")"
        shift 2
    done
    echo "$line"
    echo "  ratio$ratios"
    echo "  cpu ratio$cpuRatios"
}

echo "archive: $(du -m "$work/archive.zip" | cut -f1) MB, $(unzip -Z1 "$work/archive.zip" | wc -l) entries;" \
     "one-member archive: $(du -m "$work/member.zip" | cut -f1) MB; gzip stream: $(du -m "$work/stream.gz" | cut -f1) MB"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
cat "$work/archive.zip" "$work/member.zip" "$work/stream.gz" > /dev/null  # same page-cache start for every tool

report "extract many files" "$(measure "$list" "$work/archive.zip")" \
    "unzip -p" "$(measure unzip -p "$work/archive.zip")" "bsdtar -xOf" "$(measure bsdtar -xOf "$work/archive.zip")"
report "extract one member" "$(measure "$list" "$work/member.zip")" \
    "unzip -p" "$(measure unzip -p "$work/member.zip")" "bsdtar -xOf" "$(measure bsdtar -xOf "$work/member.zip")"
report "gzip decode" "$(measure "$gunzip" "$work/stream.gz")" "gzip -dc" "$(measure gzip -dc "$work/stream.gz")"
