#!/usr/bin/env bash
# md5digest -c against sha256sum -c and md5sum -c over the same lists, cached, in alternating
# (paired) runs in one session: the ratios are what counts.
#   bench/check_vs_sums.sh [PAIRS] [SET_FOLDER]   (default 7 pairs; the 86-file set is made in
#                                                  SET_FOLDER or a scratch folder)
# 1. SHA256SUMS over the 86-file set (64 KiB to 48 MiB, 1 GiB): md5digest -c vs sha256sum -c.
# 2. MD5SUMS over 12,000 files of 1 KiB: md5digest -c vs md5sum -c.
set -euo pipefail
. "$(dirname "$0")/common.sh"
bin="$here/build/bin"
pairs="${1:-7}"
make_scratch
set_dir="${2:-$scratch/set}"
make_set "$set_dir"
(cd "$set_dir" && xargs -0 -a .list sha256sum > "$scratch/SHA256SUMS")
mkdir -p "$scratch/small"
head -c $((12000 * 1024)) /dev/urandom | split -b 1024 -a 5 -d - "$scratch/small/f"
(cd "$scratch/small" && ls | xargs md5sum > "$scratch/MD5SUMS")

echo "$(cpu_line); md5digest runs $("$bin/md5digest" --variant)"
measure() {  # label, folder, list, reference
    local label=$1 folder=$2 list=$3 reference=$4 ours=() theirs=() a b
    cd "$folder"
    "$bin/md5digest" -c --quiet "$list" || { echo "$label: md5digest -c fails"; exit 1; }
    "$reference" -c --quiet "$list" > /dev/null  # and into the page cache
    for i in $(seq 1 "$pairs"); do
        if ((i % 2)); then
            a=$(seconds "$bin/md5digest" -c "$list"); b=$(seconds "$reference" -c "$list")
        else
            b=$(seconds "$reference" -c "$list"); a=$(seconds "$bin/md5digest" -c "$list")
        fi
        ours+=("$a"); theirs+=("$b")
    done
    local mo mt
    mo=$(median "${ours[@]}"); mt=$(median "${theirs[@]}")
    printf '%s: md5digest -c %s s, %s -c %s s (medians of %d), ratio %.3f\n' "$label" "$mo" "$reference" "$mt" "$pairs" \
        "$(awk -v a="$mo" -v b="$mt" 'BEGIN { print a / b }')"
}
measure "86 files, SHA256SUMS" "$set_dir" "$scratch/SHA256SUMS" sha256sum
measure "12,000 files of 1 KiB, MD5SUMS" "$scratch/small" "$scratch/MD5SUMS" md5sum
