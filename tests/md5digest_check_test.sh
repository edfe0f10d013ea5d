#!/usr/bin/env bash
# md5digest as a drop-in for md5sum and sha256sum: each case (options x list contents) is run
# through md5digest and through md5sum or sha256sum on the same files, here and now, and
# standard output, standard error (the program's name aside) and the exit status must be the
# same byte for byte (the C locale's texts).
set -uo pipefail
tool=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
export LC_ALL=C.UTF-8
unset LANGUAGE LANG LC_MESSAGES

printf abc > a
printf xyz > 'b c'
: > empty
printf 'x' > 'new
line'
printf y > 'back\slash'
printf z > "$(printf 'cr\rname')"
printf w > "it's \$here"
printf q > 'é ‮x'
mkdir d sub
printf s > sub/f
head -c 300000 /dev/urandom > big
for n in $(seq 1 40); do printf "$n" > "many$n"; done
md5=$(md5sum a | cut -c1-32)
sha=$(sha256sum a | cut -c1-64)

# The lists: each a name and its lines, made by md5sum/sha256sum where a tool writes them.
md5sum a 'b c' empty 'new
line' 'back\slash' "$(printf 'cr\rname')" "it's \$here" 'é ‮x' sub/f big many* > good.md5
sha256sum a 'b c' empty 'new
line' sub/f big > good.sha256
md5sum --tag a 'b c' 'back\slash' > tagged.md5
sha256sum --tag a sub/f > tagged.sha256
md5sum -b a sub/f > binary.md5
{
    echo "# a comment"
    echo "$md5  a"
    echo
    echo "0123456789abcdef0123456789abcdef  b c"
    echo "garbage line"
    echo "d41d8cd98f00b204e9800998ecf8427e  missing"
    echo "d41d8cd98f00b204e9800998ecf8427e  d"
    printf '%s  sub/f\r\n' "$(md5sum < sub/f | cut -c1-32)"
    echo "${md5^^}  a"
    echo "$md5 *a"
    echo "  $md5  a"
    echo "\\$md5  a\\zb"
    echo "$md5  "
    echo "${md5}x  a"
    echo "$md5	a"
    echo "MD5 (a) = $md5"
    echo "MD5(a) = $md5"
    echo "MD5 (a)= ${md5:0:31}"
    echo "$md5  missing2"
    printf '%s  empty' "$(md5sum < empty | cut -c1-32)"
} > mixed.md5
{
    echo "$sha  a"
    echo "0000000000000000000000000000000000000000000000000000000000000000  b c"
    echo "$sha  nothere"
    echo "not a line"
} > mixed.sha256
printf '%s a\n%s sub/f\n' "$md5" "$(md5sum < sub/f | cut -c1-32)" > reversed.md5
{ echo "$md5  nothere"; echo "$md5  alsonot"; } > allmissing.md5
{ echo "$md5  nothere"; echo "$md5  a"; } > somemissing.md5
echo "garbage" > garbage.md5
: > empty.md5
printf '%s  -\n' "$md5" > dash.md5

failures=0
# run REFERENCE ARGS...: md5digest ARGS against REFERENCE ARGS, standard input from stdin.in.
: > stdin.in
run() {
    local reference=$1
    shift
    "$reference" "$@" < stdin.in > ref.out 2> ref.err
    local want=$?
    local ours=()
    [ "$reference" = sha256sum ] && ours=(--sha256)  # md5digest --sha256 is sha256sum
    "$tool" "${ours[@]}" "$@" < stdin.in > our.out 2> our.err
    local got=$?
    sed -i "s/^$reference: /md5digest: /; s/'$reference --help'/'md5digest --help'/" ref.err
    if [ "$want" != "$got" ] || ! cmp -s ref.out our.out || ! cmp -s ref.err our.err; then
        echo "--- $reference $*: exit status $want, md5digest $got"
        diff ref.out our.out | head -20
        diff ref.err our.err | head -20
        failures=$((failures + 1))
    fi
}

# Checking: flags x lists.
for flags in "" "--quiet" "--status" "--warn" "--strict" "--ignore-missing" "--quiet --strict" \
             "--status --warn" "--warn --status" "--warn --quiet" "--ignore-missing --quiet" "--strict --status"; do
    for list in good.md5 tagged.md5 binary.md5 mixed.md5 reversed.md5 allmissing.md5 somemissing.md5 \
                garbage.md5 empty.md5 dash.md5 d nolist "good.md5 mixed.md5"; do
        # shellcheck disable=SC2086
        run md5sum -c $flags $list
    done
    for list in good.sha256 tagged.sha256 mixed.sha256; do
        # shellcheck disable=SC2086
        run sha256sum -c $flags $list
        # SHA-256 lines by their length, without being told (md5sum itself would not read them).
        if [ -z "$flags" ] || [ "$flags" = --quiet ]; then
            # shellcheck disable=SC2086
            sha256sum -c $flags $list > ref.out 2> ref.err
            # shellcheck disable=SC2086
            "$tool" -c $flags $list > our.out 2> our.err || true
            cmp -s ref.out our.out || { echo "--- -c --sha256 $list"; diff ref.out our.out; failures=$((failures + 1)); }
        fi
    done
done
# The list from standard input, named or not, and a list naming standard input.
cp good.md5 stdin.in
run md5sum -c
run md5sum -c -
run md5sum -c --warn - good.md5
cp mixed.md5 stdin.in
run md5sum -c --warn
cp a stdin.in
run md5sum -c dash.md5
: > stdin.in

# Hashing: names, standard input, the line forms.
names=(a 'b c' empty 'new
line' 'back\slash' "$(printf 'cr\rname')" "it's \$here" 'é ‮x' sub/f big missing d)
for flags in "" "--tag" "-b" "-t" "-z" "--tag -b" "--tag -z" "-b -z"; do
    # shellcheck disable=SC2086
    run md5sum $flags "${names[@]}"
    # shellcheck disable=SC2086
    run sha256sum $flags "${names[@]}"
done
printf 'standard input' > stdin.in
run md5sum
run md5sum -
run md5sum a - 'b c'
run md5sum --tag -
run sha256sum
: > stdin.in
# Quoted names in the messages, as the shell would take them back.
run md5sum -- 'x y' "a'b" 'a"b' 'a$b' "$(printf 'x\001')" "$(printf "a'\nb")" '~x' 'x~' '#x' 'x=y' 'a,b' 'a:b' \
    '{' '}' '-x' '' "$(printf 'a\xffb')" "it's \$here"
# Options md5sum refuses, and the order of its checks.
for flags in "--nosuch" "-x" "--status" "--quiet" "--warn" "--strict" "--ignore-missing" "--tag -t" \
             "-c --tag" "-c -b" "-c -t" "-c -z" "--che --sta good.md5" "-cw mixed.md5" "--st" "-- -c"; do
    # shellcheck disable=SC2086
    run md5sum $flags a
done

# A failed write: a full disk on standard output is status 1 with md5sum's message.
for args in "a" "a missing" "-c good.md5" "-c --status good.md5" "-c --quiet good.md5"; do
    # shellcheck disable=SC2086
    md5sum $args > /dev/full 2> ref.err
    want=$?
    # shellcheck disable=SC2086
    "$tool" $args > /dev/full 2> our.err
    got=$?
    sed -i 's/^md5sum: /md5digest: /' ref.err
    if [ "$want" != "$got" ] || ! cmp -s ref.err our.err; then
        echo "--- > /dev/full $args: exit status $want, md5digest $got"
        diff ref.err our.err
        failures=$((failures + 1))
    fi
done

# Files of the kernel's virtual file systems say a size they do not have: hashed as md5sum
# hashes them, by what reading gives.
for f in /sys/kernel/mm/transparent_hugepage/enabled /sys/class/net/lo/address /proc/self/stat /proc/version; do
    [ -r "$f" ] || continue
    [ "$f" = /proc/self/stat ] && continue  # differs from one process to the next
    run md5sum "$f"
done

# No progress line where standard error is no terminal, and none with --status.
head -c 1 /dev/zero > /dev/null
if command -v script > /dev/null; then
    # On a terminal, a run of more than a second shows one (standard input arriving slowly).
    shown=$(script -qec "sh -c 'sleep 2.5; echo abc' | '$tool' > /dev/null" /dev/null | tr -d '\0')
    # (The line: "\r<bytes read> ...\e[K", taken off again at the end.)
    case "$shown" in *$'\r'"已读 "*$'\e[K'*) ;; *) echo "--- no progress line on a terminal: $shown"; failures=$((failures + 1)) ;; esac
    shown=$(script -qec "sh -c 'sleep 2.5; md5sum a' | '$tool' -c --status" /dev/null | tr -d '\0')
    [ -z "$shown" ] || { echo "--- a progress line with --status: $shown"; failures=$((failures + 1)); }
    shown=$(script -qec "sh -c 'sleep 2.5; md5sum a' | '$tool' -c --quiet" /dev/null | tr -d '\0')
    [ -z "$shown" ] || { echo "--- a progress line with --quiet: $shown"; failures=$((failures + 1)); }
fi
(sleep 2.5; echo abc) | "$tool" > /dev/null 2> err
[ ! -s err ] || { echo "--- a progress line on a file: $(cat err)"; failures=$((failures + 1)); }

if [ "$failures" -ne 0 ]; then
    echo "md5digest_check: $failures cases differ from md5sum/sha256sum"
    exit 1
fi
echo "md5digest_check: passed"
