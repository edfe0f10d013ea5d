#!/usr/bin/env bash
# md5digest.exe (build-win64) under Wine against md5digest (build) on Linux, on one cached
# file, in alternating (paired) runs.
#   bench/wine_vs_linux.sh [FILE] [PAIRS]   (default: a 1 GiB random file, 6 pairs)
# Also times the Windows program on an empty file: the cost of starting it under Wine.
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
: > "$scratch/empty"
cat "$file" > /dev/null  # into the page cache

seconds() {  # wall time of a command, in seconds
    local t0 t1
    t0=$(date +%s%N)
    "$@" > /dev/null
    t1=$(date +%s%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

[[ "$("$wine" "$windows" "$file" | cut -d' ' -f1)" == "$("$linux" "$file" | cut -d' ' -f1)" ]] || { echo "digests differ"; exit 1; }
win=(); lin=(); start=()
for i in $(seq 1 "$pairs"); do
    a=$(seconds "$wine" "$windows" "$file"); b=$(seconds "$linux" "$file"); c=$(seconds "$wine" "$windows" "$scratch/empty")
    win+=("$a"); lin+=("$b"); start+=("$c")
    echo "pair $i: md5digest.exe under Wine $a s, md5digest $b s (Wine start, empty file: $c s)"
done
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
m1=$(median "${win[@]}"); m2=$(median "${lin[@]}"); m3=$(median "${start[@]}")
awk -v a="$m1" -v b="$m2" -v c="$m3" 'BEGIN { printf "median: Wine %.3f s, Linux %.3f s, ratio %.3f; Wine start %.3f s, ratio without it %.3f\n", a, b, a / b, c, (a - c) / b }'
