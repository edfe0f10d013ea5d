#!/usr/bin/env bash
# md5digest.exe (build-win64) under Wine against md5digest (build) on Linux, on one cached
# file, in alternating (paired) runs.
#   bench/wine_vs_linux.sh [FILE] [PAIRS]   (default: a 1 GiB random file, 6 pairs)
# Each side runs once with the file once and once with it three times; half the difference is
# the time per file without the start of the program (which under Wine costs far more).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
linux="$here/build/bin/md5digest"
windows="$here/build-win64/bin/md5digest.exe"
wine="$here/scripts/wine"
file="${1:-}"
pairs="${2:-6}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
if [[ -z "$file" ]]; then
    file="$scratch/1g"
    head -c 1073741824 /dev/urandom > "$file"
fi
cat "$file" > /dev/null  # into the page cache

seconds() {  # wall time of a command, in seconds
    local t0 t1
    t0=$(date +%s%N)
    "$@" > /dev/null
    t1=$(date +%s%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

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
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
m1=$(median "${win[@]}"); m2=$(median "${lin[@]}"); m3=$(median "${win1[@]}"); m4=$(median "${lin1[@]}")
awk -v a="$m1" -v b="$m2" -v c="$m3" -v d="$m4" 'BEGIN { printf "median per file: Wine %.3f s, Linux %.3f s, ratio %.3f; one run with start: %.3f s vs %.3f s, ratio %.3f\n", a, b, a / b, c, d, c / d }'
