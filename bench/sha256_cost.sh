#!/usr/bin/env bash
# What SHA-256 beside MD5 costs: md5digest against md5digest --sha256 (one pass, both
# digests) on one cached file, in alternating (paired) runs; sha256sum alone for reference.
#   bench/sha256_cost.sh [FILE] [PAIRS]   (default: a 1 GiB random file in a scratch folder, 7 pairs)
# Prints each pair and the ratios of the medians (with SHA-256 / MD5 only), of wall time and
# of CPU time (user + system; steadier when other programs load the machine).
set -euo pipefail
. "$(dirname "$0")/common.sh"
digest="$here/build/bin/md5digest"
pairs="${2:-7}"
cached_file "${1:-}"

measure() {  # wall and CPU (user + system) seconds of a command
    /usr/bin/time -f '%e %U %S' -o "$timing" "$@" > /dev/null
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$timing"
}

timing="$(mktemp)"
[[ "$("$digest" --sha256 "$file" | cut -d' ' -f1)" == "$(sha256sum "$file" | cut -d' ' -f1)" ]] || { echo "digests differ"; exit 1; }
md5=(); both=(); ref=(); md5cpu=(); bothcpu=()
for i in $(seq 1 "$pairs"); do
    read -r a ac < <(measure "$digest" "$file")
    read -r b bc < <(measure "$digest" --sha256 "$file")
    read -r c cc < <(measure sha256sum "$file")
    md5+=("$a"); both+=("$b"); ref+=("$c"); md5cpu+=("$ac"); bothcpu+=("$bc")
    echo "pair $i: md5 only $a s (cpu $ac s), md5+sha256 $b s (cpu $bc s), sha256sum $c s (cpu $cc s)"
done
rm -f "$timing"
m=$(median "${md5[@]}"); s=$(median "${both[@]}"); r=$(median "${ref[@]}")
mc=$(median "${md5cpu[@]}"); sc=$(median "${bothcpu[@]}")
awk -v m="$m" -v s="$s" -v r="$r" -v mc="$mc" -v sc="$sc" 'BEGIN {
    printf "medians: md5 only %.3f s, md5+sha256 %.3f s (%.2fx), sha256sum %.3f s\n", m, s, s / m, r
    printf "cpu medians: md5 only %.3f s, md5+sha256 %.3f s (%.2fx)\n", mc, sc, sc / mc }'
