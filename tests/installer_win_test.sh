#!/usr/bin/env bash
# installer_win_test.sh SETUP.exe window_probe.exe ChecksumTypes.nsh (on a display: xvfb-run)
# Installs silently into fresh Wine prefixes, per user and then for every user (/ALLUSERS);
# checks the files, the Start menu and Send To shortcuts, the verbs on files and folders, the
# association of every checksum type and the entry in Apps and features; per user, starts
# filemd5.exe a.bin and filemd5.exe b.bin and checks that one window logs both; uninstalls
# silently and checks that no file, shortcut or registry value of ours is left.
set -euo pipefail
setup=$(readlink -f "$1")
probe=$(readlink -f "$2")
types=$3
here=$(cd "$(dirname "$0")/.." && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }

# The loader for the installer's machine, as scripts/wine chooses it.
pe=$(od -An -tu4 -j60 -N4 "$setup" | tr -d ' ')
machine=$(od -An -tx2 -j$((pe + 4)) -N2 "$setup" | tr -d ' ')
if [ "$machine" = 8664 ]; then pkg=wine64; name=wine64; view=/reg:64; else pkg=wine32; name=wine; view=/reg:32; fi
# (The program, not the folder of the same name that wine32 also lists before it.)
loader=""
for f in $(dpkg -L "$pkg" 2>/dev/null | grep -E "/$name\$"); do
    if [ -f "$f" ] && [ -x "$f" ]; then loader=$f; break; fi
done
[ -n "$loader" ] || fail "no Wine loader for machine $machine"

work=$(mktemp -d)
cleanup() {
    for p in "$work"/prefix-*; do WINEPREFIX="$p" "$(dirname "$loader")/wineserver" -k 2>/dev/null || true; done
    sleep 1
    rm -rf "$work"
}
trap cleanup EXIT
export WINEDEBUG=-all LC_ALL=C.UTF-8
w() { "$loader" "$@"; }

# The extensions of the checksum types: every !insertmacro line of the table.
mapfile -t exts < <(sed -n 's/^ *!insertmacro \${DO} "\([^"]*\)".*/\1/p' "$types")
[ ${#exts[@]} -ge 1 ] || fail "no checksum types read from $types"

# The value of a registry key's entry (default: the key's own), as UTF-8; fails when absent.
regValue() {  # KEY [NAME]
    local out="$work/value.reg"
    rm -f "$out"
    w reg export "$1" "$out" $view >/dev/null 2>&1 || return 1
    local text
    text=$(iconv -f UTF-16LE -t UTF-8 "$out" | tr -d '\r')
    # The key's own section only (the first), not its subkeys'.
    text=$(printf '%s\n' "$text" | awk 'index($0, "[") == 1 { n++ } n == 1')
    if [ $# -ge 2 ]; then
        printf '%s\n' "$text" | sed -n "s/^\"$2\"=\"\\(.*\\)\"\$/\\1/p"
    else
        printf '%s\n' "$text" | sed -n 's/^@="\(.*\)"$/\1/p'
    fi
}
hasKey() { w reg query "$1" $view >/dev/null 2>&1; }

# The target a shortcut names: its UTF-16 strings hold the path.
lnkTarget() { strings -e l "$1" | grep -i 'filemd5\.exe' | head -n 1; }

waitFor() {  # SECONDS COMMAND...
    local limit=$1; shift
    for ((k = 0; k < limit * 2; k++)); do "$@" && return 0; sleep 0.5; done
    return 1
}

# One fresh prefix, made once (slow) and copied for each round; by the 64-bit loader, as
# scripts/wine makes them (where the 32-bit one runs under qemu-i386, minutes faster).
setup_loader=$(dpkg -L wine64 2>/dev/null | grep -E '/wine64$' | while read -r f; do [ -f "$f" ] && [ -x "$f" ] && echo "$f" && break; done)
WINEPREFIX="$work/base" WINELOADER="${setup_loader:-$loader}" "${setup_loader:-$loader}" wineboot -i >/dev/null 2>&1 || true
WINEPREFIX="$work/base" "$(dirname "$loader")/wineserver" -w
for scope in user machine; do
    echo "--- $scope"
    export WINEPREFIX="$work/prefix-$scope"
    cp -a "$work/base" "$WINEPREFIX"
    if [ $scope = user ]; then flag=""; root=HKCU; else flag=/ALLUSERS; root=HKLM; fi
    w "$setup" /S $flag
    "$(dirname "$loader")/wineserver" -w
    if [ $scope = user ]; then
        local_app=$(w cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')
        dir=$(w winepath -u "$local_app\\Programs\\filemd5" | tr -d '\r')
        menu=$(w winepath -u "$(w cmd /c 'echo %APPDATA%' | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs" | tr -d '\r')
    else
        pf=$(w cmd /c 'echo %ProgramFiles%' | tr -d '\r')
        [ "$machine" = 8664 ] || pf=$(w cmd /c 'echo %ProgramFiles(x86)%' | tr -d '\r')
        dir=$(w winepath -u "$pf\\filemd5" | tr -d '\r')
        menu=$(w winepath -u "$(w cmd /c 'echo %ProgramData%' | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs" | tr -d '\r')
    fi
    dir=${dir%/}
    sendto=$(w winepath -u "$(w cmd /c 'echo %APPDATA%' | tr -d '\r')\\Microsoft\\Windows\\SendTo" | tr -d '\r')
    for f in filemd5.exe md5digest.exe uninstall.exe; do
        [ -f "$dir/$f" ] || fail "$scope: $dir/$f was not installed"
    done
    cmp "$dir/filemd5.exe" "$(dirname "$probe")/filemd5.exe" || fail "$scope: the installed filemd5.exe is not the build's"
    [ -f "$menu/文件MD5.lnk" ] || fail "$scope: no Start menu shortcut in $menu"
    [ -n "$(lnkTarget "$menu/文件MD5.lnk")" ] || fail "$scope: the Start menu shortcut does not name filemd5.exe"
    if [ $scope = user ]; then
        [ -f "$sendto/文件MD5.lnk" ] || fail "user: no Send To shortcut in $sendto"
    fi

    classes="$root\\Software\\Classes"
    for class in '*' Directory; do
        [ "$(regValue "$classes\\$class\\shell\\filemd5")" = "用文件MD5计算校验值" ] ||
            fail "$scope: the verb on $class is '$(regValue "$classes\\$class\\shell\\filemd5" || true)'"
        command=$(regValue "$classes\\$class\\shell\\filemd5\\command")
        [[ "$command" == *'filemd5\\filemd5.exe\" -- \"%1\"' ]] || fail "$scope: the verb's command on $class is '$command'"
    done
    for ext in "${exts[@]}"; do
        [ "$(regValue "$classes\\$ext")" = "filemd5$ext" ] || fail "$scope: $ext is not associated"
        command=$(regValue "$classes\\filemd5$ext\\shell\\open\\command")
        [[ "$command" == *'filemd5.exe\" -- \"%1\"' ]] || fail "$scope: $ext opens with '$command'"
    done
    uninstall="$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\filemd5"
    [ "$(regValue "$uninstall" DisplayVersion)" = "$(sed -n 's/^set(FILEMD5_FILE_VERSION \(.*\))$/\1/p' "$here/resources/version.cmake" | tr ' ' .)" ] ||
        fail "$scope: Apps and features shows version '$(regValue "$uninstall" DisplayVersion || true)'"
    regValue "$uninstall" QuietUninstallString | grep -q '/S' || fail "$scope: no silent uninstall in Apps and features"
    # Per user nothing goes to the machine's classes.
    if [ $scope = user ] && hasKey 'HKLM\Software\Classes\*\shell\filemd5'; then fail "user: a verb was written for the machine"; fi

    if [ $scope = user ]; then
        # Two starts with one name each, as Explorer makes them: one window logs both.
        data="$work/data"
        mkdir -p "$data"
        printf abc >"$data/a.bin"
        printf 'message digest' >"$data/b.bin"
        (cd "$data" && w "$dir/filemd5.exe" a.bin) &
        first=$!
        waitFor 60 bash -c "[ \"\$('$loader' '$probe' count | tr -d '\r')\" = 1 ]" || fail "the first start shows no window"
        (cd "$data" && timeout 60 "$loader" "$dir/filemd5.exe" b.bin) || fail "the second start did not hand its name over and end"
        logged() { w "$probe" text | tr -d '\r' >"$work/log.txt"; grep -q 'a\.bin' "$work/log.txt" && grep -q 'b\.bin' "$work/log.txt" &&
                   grep -q '900150983CD24FB0D6963F7D28E17F72' "$work/log.txt" && grep -q 'F96B697D7CB7938D525A2F31AAF161D0' "$work/log.txt"; }
        waitFor 60 logged || { cat "$work/log.txt" >&2; fail "the window did not log both files"; }
        [ "$(w "$probe" count | tr -d '\r')" = 1 ] || fail "two starts made more than one window"
        w "$probe" close
        waitFor 30 bash -c "! kill -0 $first 2>/dev/null" || fail "the window did not close"
        echo "one window logged a.bin and b.bin"
    fi

    w "$dir/uninstall.exe" /S $flag
    "$(dirname "$loader")/wineserver" -w
    [ ! -e "$dir" ] || fail "$scope: $dir is left: $(ls -A "$dir")"
    [ ! -e "$menu/文件MD5.lnk" ] || fail "$scope: the Start menu shortcut is left"
    [ ! -e "$sendto/文件MD5.lnk" ] || fail "$scope: the Send To shortcut is left"
    for key in "$classes\\*\\shell\\filemd5" "$classes\\Directory\\shell\\filemd5" "$uninstall"; do
        if hasKey "$key"; then fail "$scope: $key is left"; fi
    done
    for ext in "${exts[@]}"; do
        if hasKey "$classes\\filemd5$ext"; then fail "$scope: $classes\\filemd5$ext is left"; fi
        [ "$(regValue "$classes\\$ext" 2>/dev/null || true)" != "filemd5$ext" ] || fail "$scope: $ext is still associated"
    done
    # Nothing else of ours anywhere in the registry.
    if grep -il 'filemd5' "$WINEPREFIX"/*.reg; then fail "$scope: the registry still names filemd5"; fi
    echo "$scope: installed, checked and removed"
done
