#!/usr/bin/env bash
# md5digest.exe under Wine prints what md5sum prints for the same files (a CJK name, a sparse
# file past 4 GiB), fails cleanly on names that are not files (a missing one, a folder, the
# NUL and CON devices) without hanging, and survives its file being cut short from outside
# while it is hashed.
set -euo pipefail
tool=$(realpath "$1")
wine="$(cd "$(dirname "$0")/.." && pwd)/scripts/wine"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

: > empty
printf abc > abc
head -c 1000 /dev/urandom > r1000
head -c 300000 /dev/urandom > r300k
head -c 7340033 /dev/urandom > 'name with spaces 中文.bin'
truncate -s $(( (1 << 32) + 1000 )) sparse-4g

files=(empty abc r1000 r300k 'name with spaces 中文.bin' sparse-4g)
diff <("$wine" "$tool" "${files[@]}") <(md5sum "${files[@]}")

# Bad names among good ones: good lines still printed, one message each, status 1. The bound
# only keeps a hang from stalling the run (an i686 start under qemu takes a minute or more).
mkdir folder
set +e
out=$(timeout 900 "$wine" "$tool" abc missing folder NUL CON r1000 2> err)
rc=$?
set -e
[ "$rc" -eq 1 ] || { echo "exit status $rc, want 1"; cat err; exit 1; }
diff <(echo "$out") <(md5sum abc r1000)
for name in missing folder NUL CON; do
    grep -q "^md5digest: $name: " err || { echo "no message for $name"; cat err; exit 1; }
done

# Cut short from the Linux side once the file is mapped: the read of the missing pages
# faults inside the view, and the file ends as a failure instead of a crash.
truncate -s 8G shrinks
"$wine" "$tool" abc shrinks > out 2> err &
pid=$!
# (Under qemu-i386 the 32-bit Wine takes a minute or more to start.)
for _ in $(seq 6000); do
    grep -qs "$dir/shrinks" /proc/[0-9]*/maps && break
    sleep 0.05
done
truncate -s 4096 shrinks
set +e
wait "$pid"
rc=$?
set -e
[ "$rc" -eq 1 ] || { echo "cut short: exit status $rc, want 1"; cat err; exit 1; }
diff out <(md5sum abc)
grep -q '^md5digest: shrinks: ' err || { echo "cut short: no message for it"; cat err; exit 1; }

diff <("$wine" "$tool" --notify r1000) <(printf 'notify 960 0 960\n'; md5sum r1000)
echo "md5digest.exe: 1 passed, 0 failed"
