#!/usr/bin/env bash
# md5digest against md5sum on one cached file, in alternating (paired) runs.
#   bench/vs_md5sum.sh [FILE] [PAIRS]   (default: a 1 GiB random file in a scratch folder, 8 pairs)
# Prints each pair and the ratio of the medians (md5digest / md5sum).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
digest="$here/build/bin/md5digest"
file="${1:-}"
pairs="${2:-8}"
if [[ -z "$file" ]]; then
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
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

[[ "$("$digest" "$file" | cut -d' ' -f1)" == "$(md5sum "$file" | cut -d' ' -f1)" ]] || { echo "digests differ"; exit 1; }
ours=(); theirs=()
for i in $(seq 1 "$pairs"); do
    a=$(seconds "$digest" "$file"); b=$(seconds md5sum "$file")
    ours+=("$a"); theirs+=("$b")
    echo "pair $i: md5digest $a s, md5sum $b s"
done
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
m1=$(median "${ours[@]}"); m2=$(median "${theirs[@]}")
awk -v a="$m1" -v b="$m2" 'BEGIN { printf "median: md5digest %.3f s, md5sum %.3f s, ratio %.3f\n", a, b, a / b }' 
