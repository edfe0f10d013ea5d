#!/usr/bin/env bash
# SHA-256 beside MD5: one 1 GiB file and the 86-file set of many_streams.sh, with SHA-256 on
# against MD5 alone and against sha256sum, cached and (as root) not cached, in alternating
# (paired) runs; the same on one core (taskset -c 0) against another build's md5digest (the
# build before, for "no slower than before"); then the window over the set with SHA-256 on
# against md5digest --sha256 (windowbench --sha256).
#   bench/sha256_many.sh [PAIRS] [FOLDER] [OTHER_MD5DIGEST]
#   (default 5 pairs, a scratch folder; without OTHER_MD5DIGEST the one-core comparison is left out)
# Every pair is printed with the load average at its start; medians and ratios at the end of
# each part.
set -euo pipefail
. "$(dirname "$0")/common.sh"
digest="$here/build/bin/md5digest"
pairs="${1:-5}"
set_dir="${2:-}"
other="${3:-}"
own_set=""
[[ -n "$set_dir" ]] || { set_dir="$(mktemp -d)"; own_set=1; }
# The set many_streams.sh measures (made when missing).
make_set "$set_dir"
# The 1 GiB file lies outside the set, so that the window's run over the set does not take it.
big_dir="$(mktemp -d)"
trap 'rm -rf "$big_dir"; [[ -z "$own_set" ]] || rm -rf "$set_dir"' EXIT
head -c 1073741824 /dev/urandom > "$big_dir/1g"
list="$set_dir/.list"
cpu_line
echo "set: $(xargs -0 -a "$list" cat | wc -c) bytes in $(tr -cd '\0' < "$list" | wc -c) files; one file: $(stat -c %s "$big_dir/1g") bytes"

cmp <(xargs -0 -a "$list" "$digest" --sha256) <(xargs -0 -a "$list" sha256sum) > /dev/null || { echo "SHA-256 digests differ"; exit 1; }
cmp <("$digest" --sha256 "$big_dir/1g") <(sha256sum "$big_dir/1g") > /dev/null || { echo "SHA-256 digests differ"; exit 1; }

load() { cut -d' ' -f1 /proc/loadavg; }
warm() { if [[ $1 == uncached ]]; then drop_cache; else xargs -0 -a "$list" cat > /dev/null; cat "$big_dir/1g" > /dev/null; fi; }

# compare TITLE MODE NAME1 CMD1 -- NAME2 CMD2 [-- NAME3 CMD3]: paired runs, medians, ratios to the first
compare() {
    local title="$1" mode="$2"; shift 2
    local names=() cmds=() cur=""
    while (($#)); do
        names+=("$1"); shift; cur=""
        while (($#)) && [[ $1 != -- ]]; do cur+="$(printf '%q ' "$1")"; shift; done
        cmds+=("$cur"); (($#)) && shift
    done
    local -A times=()
    for i in $(seq 1 "$pairs"); do
        local line="$title $mode pair $i (load $(load)):"
        for k in "${!cmds[@]}"; do
            warm "$mode"
            local t; t=$(seconds bash -c "${cmds[$k]}")
            times[$k]+="$t "
            line+=" ${names[$k]} $t s,"
        done
        echo "${line%,}"
    done
    local first; first=$(median ${times[0]})
    local out="$title $mode median (load $(load)):"
    for k in "${!cmds[@]}"; do
        local m; m=$(median ${times[$k]})
        out+=" ${names[$k]} $m s ($(awk -v a="$m" -v b="$first" 'BEGIN { printf "%.3f", a / b }')x),"
    done
    echo "${out%,}"
}

modes=(cached)
if [[ $(id -u) == 0 ]]; then modes+=(uncached); else echo "not cached: needs root (drop_caches)"; fi
for mode in "${modes[@]}"; do
    compare "1 GiB" "$mode" "md5" "$digest" "$big_dir/1g" -- "md5+sha256" "$digest" --sha256 "$big_dir/1g" \
        -- "sha256sum" sha256sum "$big_dir/1g"
    compare "86 files" "$mode" "md5" xargs -0 -a "$list" "$digest" -- "md5+sha256" xargs -0 -a "$list" "$digest" --sha256 \
        -- "sha256sum" xargs -0 -a "$list" sha256sum
done
if [[ -n "$other" ]]; then
    compare "1 GiB, one core" cached "md5+sha256" taskset -c 0 "$digest" --sha256 "$big_dir/1g" \
        -- "other build" taskset -c 0 "$other" --sha256 "$big_dir/1g"
    compare "86 files, one core" cached "md5+sha256" taskset -c 0 xargs -0 -a "$list" "$digest" --sha256 \
        -- "other build" taskset -c 0 xargs -0 -a "$list" "$other" --sha256
fi
if [[ -x "$here/build/bin/windowbench" ]]; then
    echo "the window over the 86 files (load $(load)):"
    "$here/build/bin/windowbench" --sha256 --rounds "$pairs" "$set_dir" 2> /dev/null || true
    if [[ $(id -u) == 0 ]]; then "$here/build/bin/windowbench" --sha256 --rounds "$pairs" --uncached "$set_dir" 2> /dev/null || true; fi
else
    echo "the window: build windowbench (preset release) to measure it"
fi
