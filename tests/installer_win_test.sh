#!/usr/bin/env bash
# installer_win_test.sh SETUP.exe window_probe.exe ChecksumTypes.nsh (on a display: xvfb-run)
# Installs silently into fresh Wine prefixes, per user and then for every user (/ALLUSERS),
# where .md5 opens with another program before; checks the files, the Start menu and Send To
# shortcuts, the verbs on files and folders (offered for any number of files), the association
# of every checksum type and the entry in Apps and features, each named in the installing
# user's language (per user English, for every user Chinese); per user, starts filemd5.exe a.bin and filemd5.exe b.bin and
# checks that one window logs both, and that installing or uninstalling while it runs stops
# with nothing changed; uninstalls silently and checks that no file, shortcut, setting or
# registry value of ours is left and that .md5 opens with the other program again.
# Then ("parts") installs with each part turned off from the command line, one after the
# other over the last, and checks that the part is absent and the others present; and
# ("language") opens the installer's and the uninstaller's first page under a table of
# locales and checks that Chinese ones get Chinese pages and every other one English.
# ROUNDS="user machine parts language" (the default) picks the rounds.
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

# The names the installer writes, in each language (English for English users, not Chinese).
declare -A names=(
    [en.title]="File MD5" [en.verb]="Checksum with File MD5"
    [en..md5]="MD5 checksum file" [en..sha1]="SHA-1 checksum file"
    [en..sha256]="SHA-256 checksum file" [en..sha512]="SHA-512 checksum file"
    [zh.title]="文件MD5" [zh.verb]="用文件MD5计算校验值"
    [zh..md5]="MD5校验文件" [zh..sha1]="SHA-1校验文件" [zh..sha256]="SHA-256校验文件" [zh..sha512]="SHA-512校验文件"
)
# The locales the rounds run in, compiled privately (Wine takes the user's language from it).
locales="$work/locale"
mkdir -p "$locales"
for l in zh_CN zh_TW de_DE en_US; do
    localedef -i "$l" -f UTF-8 "$locales/$l.UTF-8" >/dev/null 2>&1 || true
    [ -d "$locales/$l.UTF-8" ] || fail "could not compile the locale $l.UTF-8 (Debian package locales)"
done
export LOCPATH="$locales"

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
# Whether a key holds a value of that name (however empty).
hasValue() {  # KEY NAME
    local out="$work/value.reg"
    rm -f "$out"
    w reg export "$1" "$out" $view >/dev/null 2>&1 || return 1
    iconv -f UTF-16LE -t UTF-8 "$out" | tr -d '\r' | awk 'index($0, "[") == 1 { n++ } n == 1' | grep -q "^\"$2\"="
}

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
rounds=" ${ROUNDS:-user machine parts language} "
for scope in user machine; do
    [[ "$rounds" == *" $scope "* ]] || continue
    echo "--- $scope"
    export WINEPREFIX="$work/prefix-$scope"
    cp -a "$work/base" "$WINEPREFIX"
    if [ $scope = user ]; then flag=""; root=HKCU; lang=en; export LC_ALL=C.UTF-8
    else flag=/ALLUSERS; root=HKLM; lang=zh; export LC_ALL=zh_CN.UTF-8; fi
    title=${names[$lang.title]}
    classes="$root\\Software\\Classes"
    # .md5 opens with another program, which has a value of its own beside.
    w reg add "$classes\\.md5" /ve /d OtherApp.md5 /f $view >/dev/null
    w reg add "$classes\\.md5" /v "Content Type" /d text/plain /f $view >/dev/null
    w reg add "$classes\\.md5\\OpenWithProgids" /v OtherApp.md5 /d "" /f $view >/dev/null
    w reg add "$classes\\OtherApp.md5\\shell\\open\\command" /ve /d 'notepad.exe "%1"' /f $view >/dev/null
    [ "$(regValue "$classes\\.md5")" = OtherApp.md5 ] || fail "$scope: the other program's association could not be made"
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
    [ -f "$menu/$title.lnk" ] || fail "$scope: no Start menu shortcut '$title' in $menu: $(ls "$menu")"
    [ -n "$(lnkTarget "$menu/$title.lnk")" ] || fail "$scope: the Start menu shortcut does not name filemd5.exe"
    if [ $scope = user ]; then
        [ -f "$sendto/$title.lnk" ] || fail "user: no Send To shortcut '$title' in $sendto: $(ls "$sendto")"
    fi

    for class in '*' Directory; do
        [ "$(regValue "$classes\\$class\\shell\\filemd5")" = "${names[$lang.verb]}" ] ||
            fail "$scope: the verb on $class is '$(regValue "$classes\\$class\\shell\\filemd5" || true)'"
        [ "$(regValue "$classes\\$class\\shell\\filemd5" MultiSelectModel)" = Player ] ||
            fail "$scope: the verb on $class has MultiSelectModel '$(regValue "$classes\\$class\\shell\\filemd5" MultiSelectModel || true)'"
        command=$(regValue "$classes\\$class\\shell\\filemd5\\command")
        [[ "$command" == *'filemd5\\filemd5.exe\" -- \"%1\"' ]] || fail "$scope: the verb's command on $class is '$command'"
    done
    for ext in "${exts[@]}"; do
        [ "$(regValue "$classes\\$ext")" = "filemd5$ext" ] || fail "$scope: $ext is not associated"
        [ "$(regValue "$classes\\filemd5$ext")" = "${names[$lang.$ext]}" ] ||
            fail "$scope: $ext's type is named '$(regValue "$classes\\filemd5$ext" || true)', not '${names[$lang.$ext]}'"
        command=$(regValue "$classes\\filemd5$ext\\shell\\open\\command")
        [[ "$command" == *'filemd5.exe\" -- \"%1\"' ]] || fail "$scope: $ext opens with '$command'"
    done
    uninstall="$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\filemd5"
    [ "$(regValue "$uninstall" DisplayVersion)" = "$(sed -n 's/^set(FILEMD5_FILE_VERSION \(.*\))$/\1/p' "$here/resources/version.cmake" | tr ' ' .)" ] ||
        fail "$scope: Apps and features shows version '$(regValue "$uninstall" DisplayVersion || true)'"
    regValue "$uninstall" QuietUninstallString | grep -q '/S' || fail "$scope: no silent uninstall in Apps and features"
    [ "$(regValue "$uninstall" DisplayName)" = "$title" ] ||
        fail "$scope: Apps and features names it '$(regValue "$uninstall" DisplayName || true)'"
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
        # While it runs, neither an install over it nor an uninstall goes ahead: both stop with
        # their exit code and leave everything as it was. (_?= runs the uninstaller in place,
        # so that its exit code is its own.)
        code=0; w "$setup" /S || code=$?
        [ $code = 32 ] || fail "an install over the running program ended with $code, not 32"
        code=0; w "$dir/uninstall.exe" /S "_?=$local_app\\Programs\\filemd5" || code=$?
        [ $code = 32 ] || fail "an uninstall under the running program ended with $code, not 32"
        for f in filemd5.exe md5digest.exe uninstall.exe; do
            [ -f "$dir/$f" ] || fail "$f was removed while the program ran"
        done
        [ "$(regValue "$classes\\.md5")" = filemd5.md5 ] || fail "the association was taken back while the program ran"
        [ "$(w "$probe" count | tr -d '\r')" = 1 ] || fail "the window went away during the refused uninstall"
        w "$probe" close
        waitFor 30 bash -c "! kill -0 $first 2>/dev/null" || fail "the window did not close"
        echo "one window logged a.bin and b.bin"
    fi

    # The program's settings, as it writes them.
    w reg add 'HKCU\Software\filemd5' /v Probe /t REG_DWORD /d 1 /f >/dev/null
    w "$dir/uninstall.exe" /S $flag
    "$(dirname "$loader")/wineserver" -w
    if hasKey 'HKCU\Software\filemd5'; then fail "$scope: the settings key HKCU\Software\filemd5 is left"; fi
    # .md5 opens with the other program again, whose key and values are as they were.
    [ "$(regValue "$classes\\.md5" || true)" = OtherApp.md5 ] ||
        fail "$scope: .md5 opens with '$(regValue "$classes\\.md5" || true)' after the uninstall, not OtherApp.md5 as before"
    [ "$(regValue "$classes\\.md5" "Content Type" || true)" = text/plain ] || fail "$scope: .md5 lost its Content Type"
    hasValue "$classes\\.md5\\OpenWithProgids" OtherApp.md5 || fail "$scope: OtherApp.md5 left .md5's OpenWithProgids"
    [ "$(regValue "$classes\\OtherApp.md5\\shell\\open\\command" || true)" = 'notepad.exe \"%1\"' ] ||
        fail "$scope: the other program's key changed: '$(regValue "$classes\\OtherApp.md5\\shell\\open\\command" || true)'"
    [ ! -e "$dir" ] || fail "$scope: $dir is left: $(ls -A "$dir")"
    [ -z "$(ls -A "$menu" | grep -F -e "${names[en.title]}" -e "${names[zh.title]}")" ] || fail "$scope: the Start menu shortcut is left"
    [ -z "$(ls -A "$sendto" | grep -F -e "${names[en.title]}" -e "${names[zh.title]}")" ] || fail "$scope: the Send To shortcut is left"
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
export LC_ALL=C.UTF-8

# Each part beside the program turned off from the command line, installed per user over the
# last install: that part is absent (taken away where the last install put it), the others are
# there. The first install is into a fresh prefix.
partPresent() {  # PART
    local ext
    case $1 in
        assoc)
            for ext in "${exts[@]}"; do
                [ "$(regValue "HKCU\\Software\\Classes\\$ext" 2>/dev/null || true)" = "filemd5$ext" ] || return 1
                hasKey "HKCU\\Software\\Classes\\filemd5$ext" || return 1
            done ;;
        verb)
            hasKey 'HKCU\Software\Classes\*\shell\filemd5' && hasKey 'HKCU\Software\Classes\Directory\shell\filemd5' ;;
        sendto) [ -f "$sendto/${names[en.title]}.lnk" ] ;;
        startmenu) [ -f "$menu/${names[en.title]}.lnk" ] ;;
    esac
}
partAbsent() {  # PART
    local ext
    case $1 in
        assoc)
            for ext in "${exts[@]}"; do
                [ "$(regValue "HKCU\\Software\\Classes\\$ext" 2>/dev/null || true)" != "filemd5$ext" ] || return 1
                ! hasKey "HKCU\\Software\\Classes\\filemd5$ext" || return 1
                ! hasValue "HKCU\\Software\\Classes\\$ext\\OpenWithProgids" "filemd5$ext" || return 1
            done ;;
        verb)
            ! hasKey 'HKCU\Software\Classes\*\shell\filemd5' && ! hasKey 'HKCU\Software\Classes\Directory\shell\filemd5' ;;
        sendto) [ ! -e "$sendto/${names[en.title]}.lnk" ] ;;
        startmenu) [ ! -e "$menu/${names[en.title]}.lnk" ] ;;
    esac
}
if [[ "$rounds" == *" parts "* ]]; then
    echo "--- parts"
    export WINEPREFIX="$work/prefix-parts"
    cp -a "$work/base" "$WINEPREFIX"
    local_app=$(w cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')
    dir=$(w winepath -u "$local_app\\Programs\\filemd5" | tr -d '\r')
    dir=${dir%/}
    menu=$(w winepath -u "$(w cmd /c 'echo %APPDATA%' | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs" | tr -d '\r')
    sendto=$(w winepath -u "$(w cmd /c 'echo %APPDATA%' | tr -d '\r')\\Microsoft\\Windows\\SendTo" | tr -d '\r')
    parts=(assoc verb sendto startmenu)
    for off in "/NOASSOC assoc" "/NOVERB verb" "/NOSENDTO sendto" "/NOSTARTMENU startmenu"; do
        option=${off% *}
        w "$setup" /S "$option" || fail "the install with $option failed"
        "$(dirname "$loader")/wineserver" -w
        [ -f "$dir/filemd5.exe" ] || fail "$option: the program was not installed"
        for part in "${parts[@]}"; do
            if [ "$part" = "${off#* }" ]; then
                partAbsent "$part" || fail "$option: the part '$part' is there"
            else
                partPresent "$part" || fail "$option: the part '$part' is missing"
            fi
        done
        echo "$option: that part absent, the others there"
    done
    w "$dir/uninstall.exe" /S
    "$(dirname "$loader")/wineserver" -w
    for part in "${parts[@]}"; do partAbsent "$part" || fail "parts: '$part' is left after the uninstall"; done
    if grep -il 'filemd5' "$WINEPREFIX"/*.reg; then fail "parts: the registry still names filemd5"; fi
fi

# The pages' language follows the user's UI language (Wine takes it from the locale):
# Chinese for any Chinese one, English for every other. The locales are compiled privately.
if [[ "$rounds" == *" language "* ]]; then
    echo "--- language"
    export WINEPREFIX="$work/prefix-language"
    cp -a "$work/base" "$WINEPREFIX"
    w "$setup" /S
    "$(dirname "$loader")/wineserver" -w
    local_app=$(w cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')
    dir=$(w winepath -u "$local_app\\Programs\\filemd5" | tr -d '\r')
    dir=${dir%/}
    pages() { w "$probe" dialogs | tr -d '\r' >"$work/pages.txt"; grep -q -E '下一步|Next|卸载\(&U\)|&Uninstall' "$work/pages.txt"; }
    # locale, installer's title, uninstaller's title, its language's "Next"/"Uninstall" button
    while read -r locale setupTitle uninstallTitle setupButton uninstallButton; do
        for which in setup uninstall; do
            if [ $which = setup ]; then exe=$setup; title=$setupTitle; button=$setupButton
            else exe="$dir/uninstall.exe"; title=$uninstallTitle; button=$uninstallButton; fi
            # (env: the locale is Wine's to read, not this shell's.)
            (env LOCPATH="$locales" LC_ALL="$locale" "$loader" "$exe" >/dev/null 2>&1) &
            started=$!
            waitFor 60 pages || { cat "$work/pages.txt" >&2; fail "$locale: no $which page"; }
            # (The window's title ends in a space.)
            grep -qx "${title//_/ } *" "$work/pages.txt" || { cat "$work/pages.txt" >&2; fail "$locale: the $which's title is not '${title//_/ }'"; }
            grep -qF "$button" "$work/pages.txt" || { cat "$work/pages.txt" >&2; fail "$locale: the $which has no button '$button'"; }
            w "$probe" closedialogs
            waitFor 30 bash -c "! kill -0 $started 2>/dev/null" || fail "$locale: the $which did not close"
            "$(dirname "$loader")/wineserver" -w
        done
        echo "$locale: $(head -n 1 "$work/pages.txt")"
    done <<'TABLE'
zh_CN.UTF-8 文件MD5_安装 文件MD5_卸载 下一步(&N) 卸载(&U)
zh_TW.UTF-8 文件MD5_安装 文件MD5_卸载 下一步(&N) 卸载(&U)
de_DE.UTF-8 File_MD5_Setup File_MD5_Uninstall &Next &Uninstall
en_US.UTF-8 File_MD5_Setup File_MD5_Uninstall &Next &Uninstall
C.UTF-8 File_MD5_Setup File_MD5_Uninstall &Next &Uninstall
TABLE
fi
