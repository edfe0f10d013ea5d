#!/usr/bin/env bash
# md5digest prints what md5sum prints for the same files, fails cleanly on bad ones, and
# reports the notifications with --notify.
set -euo pipefail
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

: > empty
printf abc > abc
head -c 1000 /dev/urandom > r1000
head -c 7340033 /dev/urandom > 'name with spaces 中文.bin'
printf x > 'new
line'
printf y > 'back\slash'
# md5sum escapes a backslash, a newline and a carriage return in a name (a tab stays).
cr=$(printf 'carriage\rreturn')
printf z > "$cr"
mixed=$(printf 'a\\b\nc\rd\te')
printf w > "$mixed"
truncate -s $(( (1 << 32) + 1000 )) sparse-4g

files=(empty abc r1000 'name with spaces 中文.bin' 'new
line' 'back\slash' "$cr" "$mixed" sparse-4g)
diff <("$tool" "${files[@]}") <(md5sum "${files[@]}")
# SHA-256 from the same pass over the same files, the 256 MiB progress steps' ends included.
diff <("$tool" --sha256 "${files[@]}") <(sha256sum "${files[@]}")

# The same lines for one file (the single-file path) as for several.
diff <("$tool" "$mixed") <(md5sum "$mixed")
# Written out, the escaped line for the name a\b<LF>c<CR>d<TAB>e (md5 of "w").
diff <("$tool" "$mixed") <(printf '\\f1290186a5d0b1ceab27f4e77c0c5d68  a\\\\b\\nc\\rd\te\n')

# One bad file among good ones: good lines still printed, message on stderr, status 1.
mkfifo pipe
set +e
out=$("$tool" abc missing pipe r1000 2> err)
rc=$?
set -e
[ "$rc" -eq 1 ] || { echo "exit status $rc, want 1"; exit 1; }
diff <(echo "$out") <(md5sum abc r1000)
grep -q '^md5digest: missing: ' err
grep -q '^md5digest: pipe: ' err

# --notify: the notification lines come before the file's digest line.
diff <("$tool" --notify r1000) <(printf 'notify 960 0 960\n'; md5sum r1000)

# An unknown option: md5sum's message, status 1. No file: standard input, as md5sum reads it.
set +e
"$tool" --nosuch abc > out 2> err
rc=$?
set -e
[ "$rc" -eq 1 ] || { echo "exit status $rc, want 1"; exit 1; }
[ ! -s out ]
diff err <(printf "md5digest: unrecognized option '--nosuch'\nTry 'md5digest --help' for more information.\n")
diff <("$tool" < abc) <(md5sum < abc)

# -h, --help and /? print the usage text on stdout with status 0, also among other arguments;
# after -- the same word is a file's name.
for opt in -h --help '/?'; do
    for args in "$opt" "abc $opt"; do
        set +e
        # shellcheck disable=SC2086
        "$tool" $args > out 2> err
        rc=$?
        set -e
        [ "$rc" -eq 0 ] || { echo "$args: exit status $rc, want 0"; cat err; exit 1; }
        [ ! -s err ] || { echo "$args: stderr"; cat err; exit 1; }
        head -1 out | grep -qx '用法：md5digest \[选项\]\.\.\. \[文件\]\.\.\.' || { echo "$args: no usage"; cat out; exit 1; }
        for word in --sha256 --notify --variant ' -- ' '/?' --check --quiet --status --strict --warn --ignore-missing --tag --zero --binary --text; do
            grep -qF -- "$word" out || { echo "$args: the usage does not name $word"; cat out; exit 1; }
        done
    done
done
# --sha256 computes SHA-256 instead of the MD5: the help must not say "also".
"$tool" --help | grep -q -- '--sha256   计算SHA-256而不是MD5' || { echo "--sha256's help"; exit 1; }
LANGUAGE=en LC_ALL=en_US.UTF-8 "$tool" --help | grep -q -- '--sha256   compute SHA-256 instead of MD5' ||
    { echo "--sha256's help in English"; exit 1; }
set +e
"$tool" -- -h > out 2> err
rc=$?
set -e
[ "$rc" -eq 1 ] && [ ! -s out ] && grep -q '^md5digest: -h: ' err || { echo "-- -h: $rc"; cat out err; exit 1; }

echo "md5digest: 1 passed, 0 failed"
