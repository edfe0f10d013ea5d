#!/usr/bin/env bash
# md5digest.exe (build-win64) under Wine against md5digest (build) on Linux, on one cached
# file, in alternating (paired) runs.
#   bench/wine_vs_linux.sh [FILE] [PAIRS]   (default: a 1 GiB random file, 6 pairs)
# Each side runs once with the file once and once with it three times; half the difference is
# the time per file without the start of the program (which under Wine costs far more).
set -euo pipefail
. "$(dirname "$0")/common.sh"
linux="$here/build/bin/md5digest"
windows="$here/build-win64/bin/md5digest.exe"
wine="$here/scripts/wine"
pairs="${2:-6}"
cached_file "${1:-}"


[[ "$("$wine" "$windows" "$file" | cut -d' ' -f1)" == "$("$linux" "$file" | cut -d' ' -f1)" ]] || { echo "digests differ"; exit 1; }
win=(); lin=(); win1=(); lin1=()
for i in $(seq 1 "$pairs"); do
    w1=$(seconds "$wine" "$windows" "$file"); l1=$(seconds "$linux" "$file")
    w3=$(seconds "$wine" "$windows" "$file" "$file" "$file"); l3=$(seconds "$linux" "$file" "$file" "$file")
    w=$(awk -v a="$w1" -v b="$w3" 'BEGIN { printf "%.3f", (b - a) / 2 }')
    l=$(awk -v a="$l1" -v b="$l3" 'BEGIN { printf "%.3f", (b - a) / 2 }')
    win+=("$w"); lin+=("$l"); win1+=("$w1"); lin1+=("$l1")
    echo "pair $i: one run: Wine $w1 s, Linux $l1 s; per file: Wine $w s, Linux $l s"
done
m1=$(median "${win[@]}"); m2=$(median "${lin[@]}"); m3=$(median "${win1[@]}"); m4=$(median "${lin1[@]}")
awk -v a="$m1" -v b="$m2" -v c="$m3" -v d="$m4" 'BEGIN { printf "median per file: Wine %.3f s, Linux %.3f s, ratio %.3f; one run with start: %.3f s vs %.3f s, ratio %.3f\n", a, b, a / b, c, d, c / d }'
