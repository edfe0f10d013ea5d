#!/usr/bin/env bash
# md5digest.exe under Wine prints what md5sum prints for the same files (a CJK name, a sparse
# file past 4 GiB), fails cleanly on names that are not files (a missing one, a folder, the
# NUL and CON devices) with the window's reasons and without hanging, expands wildcards,
# writes Chinese names to a console whatever its code page, and survives its file being cut
# short from outside while it is hashed.
set -euo pipefail
tool=$(realpath "$1")
wine="$(cd "$(dirname "$0")/.." && pwd)/scripts/wine"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
# Chinese texts, as a Windows whose display language is Chinese shows them: Wine takes that from
# the locale, compiled here privately. (One check below asks for English under another.)
mkdir locale
localedef -i zh_CN -f UTF-8 locale/zh_CN.UTF-8 >/dev/null 2>&1 || true
[ -d locale/zh_CN.UTF-8 ] || { echo "could not compile the locale zh_CN.UTF-8 (Debian package locales)"; exit 1; }
export LOCPATH="$dir/locale" LC_ALL=zh_CN.UTF-8

: > empty
printf abc > abc
head -c 1000 /dev/urandom > r1000
head -c 300000 /dev/urandom > r300k
head -c 7340033 /dev/urandom > 'name with spaces 中文.bin'
printf z > '中文.dat'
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
# The reasons the window's log gives, with the system's text where it has one.
grep -q '^md5digest: folder: this is a folder, not a file' <(LC_ALL=C.UTF-8 "$wine" "$tool" folder 2>&1) ||
    { echo "folder: no English reason for an English display language"; exit 1; }
grep -qx 'md5digest: missing: 文件不存在（.*）' err || { echo "missing: wrong reason"; cat err; exit 1; }
grep -qx 'md5digest: folder: 这是文件夹，不是文件' err || { echo "folder: wrong reason"; cat err; exit 1; }
grep -qx 'md5digest: NUL: 不是普通文件' err || { echo "NUL: wrong reason"; cat err; exit 1; }

# Wildcards, as a POSIX shell would expand them: in name order, only in the last part of a
# name, with its folder kept; a pattern that matches nothing is named as not found.
mkdir sub
printf 1 > a.txt
printf 2 > 'b 中文.TXT'
printf 3 > c.txtx
printf 4 > sub/d.txt
printf 5 > sub/e.txt
diff <("$wine" "$tool" '*.txt' 'sub/?.txt') <(md5sum a.txt 'b 中文.TXT' sub/d.txt sub/e.txt) || { echo "wildcards"; exit 1; }
# With Windows' separator the names keep it as it is: a backslash is no character a Windows
# name holds, so md5sum's escape for it does not apply.
diff <("$wine" "$tool" 'sub\*.txt') <(md5sum sub/d.txt sub/e.txt | sed 's|  sub/|  sub\\|') ||
    { echo "wildcards after a backslash"; exit 1; }
# -c reads such a list back, and md5sum's escaped form of the same names too.
"$wine" "$tool" 'sub\*.txt' > plain.md5
md5sum sub/d.txt sub/e.txt | sed 's|^\([0-9a-f]*\)  sub/|\\\1  sub\\\\|' > escaped.md5
for list in plain.md5 escaped.md5; do
    diff <("$wine" "$tool" -c "$list") <(printf 'sub\\d.txt: OK\nsub\\e.txt: OK\n') || { echo "-c $list"; cat "$list"; exit 1; }
done
set +e
"$wine" "$tool" '*.none' > out 2> err
rc=$?
set -e
[ "$rc" -eq 1 ] && [ ! -s out ] && grep -qx 'md5digest: \*\.none: 文件不存在（.*）' err || { echo "no match: $rc"; cat err; exit 1; }

# A console gets UTF-16: the Chinese name comes out right under code page 936 too.
if command -v script > /dev/null; then
    prefix=$(cd "$(dirname "$tool")/.." && pwd)/wine
    exe='Z:'$(echo "$tool" | tr / '\\')
    shown=$(FILEMD5_WINEPREFIX="$prefix" timeout 120 script -qec \
        "'$wine' '$prefix/drive_c/windows/system32/cmd.exe' /c 'chcp 936 >nul & $exe 中文.dat folder'" /dev/null |
        tr -d '\r' | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' || true)  # status 1: the folder
    printf '%s\n' "$shown" | grep -q "^$(md5sum < '中文.dat' | cut -c1-32)  中文.dat\$" ||
        { echo "console: $shown"; exit 1; }
    printf '%s\n' "$shown" | grep -q 'md5digest: folder: 这是文件夹，不是文件' || { echo "console: $shown"; exit 1; }
fi

# Cut short from the Linux side once the file is open: the reads come up short, and the file
# ends as a failure instead of a crash or a digest. The file is large enough that it cannot
# be hashed to its end before the cut.
truncate -s 64G shrinks
"$wine" "$tool" abc shrinks > out 2> err &
pid=$!
# (Under qemu-i386 the 32-bit Wine takes a minute or more to start.) Wine's server and the
# program both hold the file open once CreateFileW has opened it.
for _ in $(seq 6000); do
    # (find fails on processes that end while it looks: only what it prints counts.)
    [ -n "$(find /proc/[0-9]*/fd -lname "$dir/shrinks" 2>/dev/null || true)" ] && break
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

# -h, --help and /? print the usage text on stdout with status 0 (/? is looked for before
# wildcards are expanded); after -- the same word is a file's name.
for opt in -h --help '/?'; do
    set +e
    "$wine" "$tool" "$opt" > out 2> err
    rc=$?
    set -e
    [ "$rc" -eq 0 ] || { echo "$opt: exit status $rc, want 0"; cat err; exit 1; }
    [ ! -s err ] || { echo "$opt: stderr"; cat err; exit 1; }
    head -1 out | grep -qx '用法：md5digest \[选项\]\.\.\. \[文件\]\.\.\.' || { echo "$opt: no usage"; cat out; exit 1; }
    for word in --sha256 --notify --variant ' -- ' '/?'; do
        grep -qF -- "$word" out || { echo "$opt: the usage does not name $word"; cat out; exit 1; }
    done
done
set +e
"$wine" "$tool" -- -h > out 2> err
rc=$?
set -e
[ "$rc" -eq 1 ] && [ ! -s out ] && grep -q '^md5digest: -h: ' err || { echo "-- -h: $rc"; cat out err; exit 1; }
echo "md5digest.exe: 1 passed, 0 failed"
