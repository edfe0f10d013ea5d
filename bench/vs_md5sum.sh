#!/usr/bin/env bash
# md5digest against md5sum on one cached file, in alternating (paired) runs.
#   bench/vs_md5sum.sh [FILE] [PAIRS]   (default: a 1 GiB random file in a scratch folder, 8 pairs)
# Prints each pair and the ratio of the medians (md5digest / md5sum).
set -euo pipefail
. "$(dirname "$0")/common.sh"
digest="$here/build/bin/md5digest"
pairs="${2:-8}"
cached_file "${1:-}"


[[ "$("$digest" "$file" | cut -d' ' -f1)" == "$(md5sum "$file" | cut -d' ' -f1)" ]] || { echo "digests differ"; exit 1; }
ours=(); theirs=()
for i in $(seq 1 "$pairs"); do
    a=$(seconds "$digest" "$file"); b=$(seconds md5sum "$file")
    ours+=("$a"); theirs+=("$b")
    echo "pair $i: md5digest $a s, md5sum $b s"
done
m1=$(median "${ours[@]}"); m2=$(median "${theirs[@]}")
awk -v a="$m1" -v b="$m2" 'BEGIN { printf "median: md5digest %.3f s, md5sum %.3f s, ratio %.3f\n", a, b, a / b }' 
