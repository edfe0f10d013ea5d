#!/usr/bin/env bash
# What SHA-256 beside MD5 costs: md5digest against md5digest --sha256 (one pass, both
# digests) on one cached file, in alternating (paired) runs; sha256sum alone for reference.
#   bench/sha256_cost.sh [FILE] [PAIRS]   (default: a 1 GiB random file in a scratch folder, 7 pairs)
# Prints each pair and the ratio of the medians (with SHA-256 / MD5 only).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
digest="$here/build/bin/md5digest"
file="${1:-}"
pairs="${2:-7}"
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
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

[[ "$("$digest" --sha256 "$file" | cut -d' ' -f1)" == "$(sha256sum "$file" | cut -d' ' -f1)" ]] || { echo "digests differ"; exit 1; }
md5=(); both=(); ref=()
for i in $(seq 1 "$pairs"); do
    a=$(seconds "$digest" "$file"); b=$(seconds "$digest" --sha256 "$file"); c=$(seconds sha256sum "$file")
    md5+=("$a"); both+=("$b"); ref+=("$c")
    echo "pair $i: md5 only $a s, md5+sha256 $b s, sha256sum $c s"
done
m=$(median "${md5[@]}"); s=$(median "${both[@]}"); r=$(median "${ref[@]}")
awk -v m="$m" -v s="$s" -v r="$r" 'BEGIN { printf "medians: md5 only %.3f s, md5+sha256 %.3f s (%.2fx), sha256sum %.3f s\n", m, s, s / m, r }'
