#!/usr/bin/env bash
# A set of about 1 GiB in 86 files of 64 KiB to 48 MiB (names with spaces and Chinese, some in
# a sub-folder): md5digest against md5sum over the same list, in alternating (paired) runs,
# cached and, as root, not cached (the page cache dropped before each run); then the window over
# the same set against both (windowbench), wall and CPU times, cached and, as root, not cached.
#   bench/many_streams.sh [PAIRS] [FOLDER]   (default 5 pairs, a scratch folder)
# Prints each pair, the medians and their ratio (md5digest / md5sum), and windowbench's report.
set -euo pipefail
. "$(dirname "$0")/common.sh"
digest="$here/build/bin/md5digest"
pairs="${1:-5}"
set_dir="${2:-}"
if [[ -z "$set_dir" ]]; then
    set_dir="$(mktemp -d)"
    trap 'rm -rf "$set_dir"' EXIT
fi
make_set "$set_dir"
list="$set_dir/.list"
cpu_line
echo "set: $(xargs -0 -a "$list" cat | wc -c) bytes in $(tr -cd '\0' < "$list" | wc -c) files"

cmp <(xargs -0 -a "$list" "$digest") <(xargs -0 -a "$list" md5sum) > /dev/null || { echo "digests differ"; exit 1; }


run() {  # cached|uncached
    local ours=() theirs=() a b
    for i in $(seq 1 "$pairs"); do
        if [[ $1 == uncached ]]; then drop_cache; else xargs -0 -a "$list" cat > /dev/null; fi
        a=$(seconds xargs -0 -a "$list" "$digest")
        if [[ $1 == uncached ]]; then drop_cache; fi
        b=$(seconds xargs -0 -a "$list" md5sum)
        echo "$1 pair $i: md5digest $a s, md5sum $b s"
        ours+=("$a"); theirs+=("$b")
    done
    local mo mt
    mo=$(median "${ours[@]}"); mt=$(median "${theirs[@]}")
    echo "$1 median: md5digest $mo s, md5sum $mt s, ratio $(awk -v a="$mo" -v b="$mt" 'BEGIN { printf "%.3f", a / b }')"
}
run cached
if [[ $(id -u) == 0 ]]; then run uncached; else echo "not cached: needs root (drop_caches)"; fi
if [[ -x "$here/build/bin/windowbench" ]]; then
    "$here/build/bin/windowbench" --rounds "$pairs" "$set_dir" 2> /dev/null
    if [[ $(id -u) == 0 ]]; then "$here/build/bin/windowbench" --rounds "$pairs" --uncached "$set_dir" 2> /dev/null; fi
else
    echo "the window: build windowbench (preset release) to measure it"
fi
