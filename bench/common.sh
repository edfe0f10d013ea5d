# What the benchmark scripts share; sourced, not run. Sets `here` (the source tree).
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

seconds() {  # wall time of a command, in seconds
    local t0 t1
    t0=$(date +%s%N)
    "$@" > /dev/null
    t1=$(date +%s%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cpu_line() { echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"; }

# The page cache dropped (root only), for runs that read from the disk.
drop_cache() { sync; echo 3 > /proc/sys/vm/drop_caches; }

# A scratch folder removed at exit, in $scratch.
make_scratch() {
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
}

# The file to measure in $file: the one named, or a 1 GiB random file in a scratch folder;
# read once into the page cache.
cached_file() {
    file="${1:-}"
    if [[ -z "$file" ]]; then
        make_scratch
        file="$scratch/1g"
        head -c 1073741824 /dev/urandom > "$file"
    fi
    cat "$file" > /dev/null
}

# The 86-file set in the folder named: sizes from 64 KiB up to 48 MiB, spread evenly on a log
# scale, 1 GiB in all (about), a third in a sub-folder; made once (a .made mark), and its list
# in FOLDER/.list (NUL-separated, sorted).
make_set() {
    local set_dir="$1" n=0 size name
    mkdir -p "$set_dir/子 文件夹"
    if [[ ! -f "$set_dir/.made" ]]; then
        while read -r size; do
            n=$((n + 1))
            if (( n % 3 == 0 )); then name="$set_dir/子 文件夹/文件 $n.bin"; else name="$set_dir/数据 file $n.bin"; fi
            head -c "$size" /dev/urandom > "$name"
        done < <(awk 'BEGIN { for (i = 0; i < 86; i++) print int(65536 * exp(log(768) * (i / 85) ^ 0.66)) }')
        touch "$set_dir/.made"
    fi
    find "$set_dir" -type f -name '*.bin' -print0 | sort -z > "$set_dir/.list"
}
