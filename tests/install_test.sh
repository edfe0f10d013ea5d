#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds the Debian package; checks that the
# desktop entry and the AppStream metadata validate and that the package pulls its libraries.
set -euo pipefail
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/usr" >/dev/null
id=org.example.filemd5
for f in bin/filemd5 bin/md5digest share/man/man1/md5digest.1 share/bash-completion/completions/md5digest \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml share/mime/packages/$id.xml \
         share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/48x48/apps/$id.png \
         share/icons/hicolor/256x256/apps/$id.png; do
    [[ -s "$scratch/usr/$f" ]] || fail "not installed: $f"
done
# md5digest's manual page has no mistake man can see, and its completion offers its options.
LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -l "$scratch/usr/share/man/man1/md5digest.1" 2>&1 >/dev/null | grep . &&
    fail "md5digest.1 has warnings"
completion=$(bash -c "source '$scratch/usr/share/bash-completion/completions/md5digest'
    COMP_WORDS=(md5digest --ig); COMP_CWORD=1; _md5digest; echo \"\${COMPREPLY[*]}\"")
[[ "$completion" == "--ignore-missing" ]] || fail "bash completion: $completion"
"$scratch/usr/bin/md5digest" < /dev/null | grep -qx 'd41d8cd98f00b204e9800998ecf8427e  -' || fail "md5digest"
desktop-file-validate "$scratch/usr/share/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$scratch/usr/share/metainfo/$id.metainfo.xml" || fail "AppStream metadata"
# The entry names the installed program and icon, takes the files it is opened with, and
# offers itself for checksum files, whose type the installed MIME package declares.
grep -qx "Exec=filemd5 %F" "$scratch/usr/share/applications/$id.desktop" || fail "Exec"
grep -qx "MimeType=text/x-md5sum;text/x-sha1sum;text/x-sha256sum;text/x-sha512sum;" \
    "$scratch/usr/share/applications/$id.desktop" || fail "MimeType"
grep -q '<mime-type type="text/x-md5sum">' "$scratch/usr/share/mime/packages/$id.xml" || fail "MIME package"
grep -q '<glob pattern="\*.md5"/>' "$scratch/usr/share/mime/packages/$id.xml" || fail "MIME glob"
grep -qx "Icon=$id" "$scratch/usr/share/applications/$id.desktop" || fail "Icon"
mime_out="$(update-mime-database "$scratch/usr/share/mime" 2>&1)" || fail "MIME package does not load: $mime_out"
grep -qx 'text/x-md5sum:\*.md5' "$scratch/usr/share/mime/globs" || fail "MIME type of *.md5"
for t in sha1 sha256 sha512; do
    grep -qx "text/x-${t}sum:\*.$t" "$scratch/usr/share/mime/globs" || fail "MIME type of *.$t"
done
grep -qx 'text/x-sha256sum:sha256sums' "$scratch/usr/share/mime/globs" || fail "MIME type of SHA256SUMS"  # names match in any case

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >/dev/null) || fail "cpack"
deb="$(ls "$scratch"/pkg/filemd5_*_*.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins libc6; do
    [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
[[ "$(dpkg-deb -f "$deb" Version)" == "1.0.0.4" ]] || fail "version"
contents="$(dpkg-deb -c "$deb")"
for f in usr/bin/filemd5 usr/bin/md5digest usr/share/man/man1/md5digest.1 \
         usr/share/bash-completion/completions/md5digest "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
         "usr/share/mime/packages/$id.xml" \
         "usr/share/icons/hicolor/scalable/apps/$id.svg"; do
    [[ "$contents" == *"./$f"* ]] || fail "package lacks $f"
done
echo "install and package: ok"
