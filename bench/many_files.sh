#!/usr/bin/env bash
# Many small files and one large file, cached: md5digest and the window against md5sum over
# the same files, in alternating (paired) runs.
#   bench/many_files.sh [PAIRS]   (default 7)
# Makes 10,000 and 100,000 files of 1 KiB and one 1 GiB file in a scratch folder, then prints
# for each set the medians of md5sum and md5digest and their ratio, and runs windowbench over
# the same sets: the window against both, its longest event-loop stall, and for 10,000 files
# the slowdown of each under a busy process on the last core.
set -euo pipefail
. "$(dirname "$0")/common.sh"
bin="$here/build/bin"
pairs="${1:-7}"
make_scratch

make_set() {  # folder, number of 1 KiB files
    mkdir -p "$1"
    head -c $(($2 * 1024)) /dev/urandom | split -b 1024 -a 6 -d - "$1/f"
    find "$1" -type f -print0 | sort -z > "$1.list"
    xargs -0 -a "$1.list" cat > /dev/null  # into the page cache
}
make_set "$scratch/10k" 10000
make_set "$scratch/100k" 100000
head -c 1073741824 /dev/urandom > "$scratch/1g"
printf '%s\0' "$scratch/1g" > "$scratch/1g.list"
cat "$scratch/1g" > /dev/null


echo "$(cpu_line); md5digest runs $("$bin/md5digest" --variant)"
for set in 10k 100k 1g; do
    list="$scratch/$set.list"
    cmp <(xargs -0 -a "$list" "$bin/md5digest") <(xargs -0 -a "$list" md5sum) > /dev/null || { echo "$set: digests differ"; exit 1; }
    ours=(); theirs=()
    for i in $(seq 1 "$pairs"); do
        if ((i % 2)); then
            a=$(seconds xargs -0 -a "$list" "$bin/md5digest"); b=$(seconds xargs -0 -a "$list" md5sum)
        else
            b=$(seconds xargs -0 -a "$list" md5sum); a=$(seconds xargs -0 -a "$list" "$bin/md5digest")
        fi
        ours+=("$a"); theirs+=("$b")
    done
    m1=$(median "${ours[@]}"); m2=$(median "${theirs[@]}")
    awk -v s="$set" -v a="$m1" -v b="$m2" -v n="$pairs" \
        'BEGIN { printf "%s: md5digest %.3f s, md5sum %.3f s, ratio %.2f (medians of %d pairs)\n", s, a, b, a / b, n }'
done

"$bin/windowbench" --rounds "$pairs" --busy "$scratch/10k" 2> /dev/null
"$bin/windowbench" --rounds "$pairs" "$scratch/100k" "$scratch/1g" 2> /dev/null
