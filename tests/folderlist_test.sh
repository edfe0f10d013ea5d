#!/usr/bin/env bash
# md5digest -r over a folder: every regular file below it (hidden ones, files reached by a
# link) one line each, named as `find DIR -type f` names them, in byte order; a link to a
# folder is not followed, a loop and a folder that cannot be read are named on stderr (status
# 1); md5sum -c and sha256sum -c pass over the list from inside the folder.
set -euo pipefail
tool=$(realpath "$1")
dir=$(mktemp -d)
trap 'chmod -R u+rwx "$dir" 2>/dev/null; rm -rf "$dir"' EXIT
top=$dir/top
mkdir -p "$top/a/deep" "$top/.hidden-dir" "$top/closed/inner" "$dir/other"
for n in a.txt a/deep/b 'a b' .hidden .hidden-dir/x 'back\slash' closed/inner/secret; do printf '%s' "$n" > "$top/$n"; done
printf nl > "$top/new
line"
printf o > "$dir/other/not-listed"
ln -s a.txt "$top/link-to-file"
ln -s .. "$top/a/loop"          # leads back to top
ln -s ../other "$top/outside"   # another folder: not followed
ln -s gone "$top/dangling"      # leads nowhere: no file
mkfifo "$top/pipe"              # no regular file

# chmod 000 does not stop root: as root the tool (and find, for the expected names) runs as
# nobody, who can read everything else.
as=()
if [ "$(id -u)" -eq 0 ]; then
  if command -v setpriv > /dev/null; then
    chmod -R a+rX "$dir"
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    "${as[@]}" test -x "$tool" || { echo "skipped: nobody cannot run $tool (a folder on its way is closed)"; exit 0; }
  else
    echo "skipped the unreadable folder: running as root and setpriv is missing"
  fi
fi
[ ${#as[@]} -eq 0 ] && [ "$(id -u)" -eq 0 ] || chmod 000 "$top/closed"

# The names of a list, unescaped as md5sum reads them, NUL-separated; and find's, sorted.
names_of() {
  python3 -c '
import sys
out = []
for line in open(sys.argv[1], "rb").read().split(b"\n"):
    if not line:
        continue
    escaped = line.startswith(b"\\")
    name = line[1:].split(b"  ", 1)[1] if escaped else line.split(b"  ", 1)[1]
    if escaped:
        plain, k = bytearray(), 0
        while k < len(name):
            if name[k:k + 1] == b"\\":
                plain += {b"\\": b"\\", b"n": b"\n", b"r": b"\r"}[name[k + 1:k + 2]]
                k += 2
            else:
                plain += name[k:k + 1]
                k += 1
        name = bytes(plain)
    out.append(name)
sys.stdout.buffer.write(b"\0".join(out))' "$1"
}
found_by_find() {  # regular files and links to them, as find names them, in byte order
  "${as[@]}" find "$1" \( -type f -o \( -type l -xtype f \) \) -print0 2> /dev/null | LC_ALL=C sort -z | head -c -1
}

for from in . "$top" "$top/"; do
  cd "$top"
  set +e
  "${as[@]}" "$tool" -r "$from" > "$dir/list.md5" 2> "$dir/err"
  rc=$?
  set -e
  cmp <(names_of "$dir/list.md5") <(found_by_find "$from") || { echo "names differ from find's for $from"; cat "$dir/list.md5"; exit 1; }
  md5sum -c --quiet "$dir/list.md5"
  grep -q 'outside\|other\|dangling\|pipe' "$dir/list.md5" && { echo "a link to a folder, a dangling link or a pipe listed"; exit 1; }
  grep -qF "md5digest: ${from%/}/a/loop: 通向上层文件夹（循环），未进入" "$dir/err" || { echo "the loop is not named"; cat "$dir/err"; exit 1; }
  if [ "$(id -u)" -ne 0 ] || [ ${#as[@]} -gt 0 ]; then
    [ "$rc" -eq 1 ] || { echo "exit status $rc, want 1"; exit 1; }
    grep -qF "md5digest: ${from%/}/closed: 没有读取权限" "$dir/err" || { echo "the closed folder is not named"; cat "$dir/err"; exit 1; }
    grep -q secret "$dir/list.md5" && { echo "a file of the closed folder listed"; exit 1; }
  fi
done
[ "$(wc -l < "$dir/list.md5")" -eq 8 ] || { echo "want 8 lines"; cat "$dir/list.md5"; exit 1; }

# SHA-256 in the same walk; sha256sum -c from inside the folder.
cd "$top"
"${as[@]}" "$tool" -r --sha256 . > "$dir/list.sha256" 2> /dev/null || true
sha256sum -c --quiet "$dir/list.sha256"
# The check can fail: a changed file is found.
printf changed > "$top/a/deep/b"
! md5sum -c --quiet "$dir/list.md5" > /dev/null 2>&1 || { echo "md5sum -c passed a changed file"; exit 1; }
echo "folder list: ok"
