#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, only those that are missing.
#   scripts/deps.sh run    - what building and starting the program needs (scripts/run)
#   scripts/deps.sh test   - that, plus what the tests, benchmarks and fuzz targets need
#                            (scripts/test)
#   scripts/deps.sh win    - what building the Windows programs and testing them under Wine
#                            needs, the 32-bit Wine included, and a line saying how its 32-bit
#                            Linux side runs: natively where the kernel runs 32-bit x86
#                            programs; else under qemu-i386 user-mode emulation, which it sets
#                            up (qemu-user-static 10 or newer, from Debian's backports on
#                            Debian 12, and a binfmt_misc handler for i386 programs, registered
#                            until the next boot; one that starts another emulator is left as
#                            it is).
# Running it again changes nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-test}

# The program: Qt 6 Widgets and Network, OpenSSL's libcrypto for SHA-2.
run_pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev qt6-translations-l10n
  fonts-wqy-microhei
  libssl-dev
)
# The tests and benchmarks (OpenSSL's MD5 is their reference), the fuzz targets (clang), and
# the tools the tests drive.
test_pkgs=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  desktop-file-utils appstream dpkg-dev file
  xvfb xauth
  dbus at-spi2-core python3-pyatspi xdotool imagemagick
)

win_pkgs=(
  cmake ninja-build file
  mingw-w64 googletest wine wine64 zip unzip
  nsis locales
  xvfb xauth
)

pkgs=("${run_pkgs[@]}")
[ "$what" = test ] && pkgs+=("${test_pkgs[@]}")
[ "$what" = win ] && pkgs=("${win_pkgs[@]}")

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive

# Installs those of the named packages that are not installed.
install_missing() {
    local p status missing=()
    for p in "$@"; do
        status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
        [ "$status" = installed ] || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    # A fresh machine has no package lists yet; refresh them once if the first try fails.
    if ! $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"; then
        $sudo apt-get update -q
        $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

install_missing "${pkgs[@]}"
[ "$what" = win ] || exit 0

# The 32-bit Wine is a 32-bit x86 Linux program. Where the kernel refuses those (built or
# booted without IA-32 emulation), qemu's user-mode emulator runs it, started by the kernel
# through binfmt_misc. Debian registers no i386 handler on amd64 (neither qemu 7.2 nor 10),
# since a kernel that has IA-32 emulation would then send every 32-bit program through the
# emulator: it is registered here, and only where the kernel cannot run them itself. F opens
# the emulator once, at registration, so it works from any mount namespace; it also means a
# handler registered before an upgrade of qemu keeps starting the old, deleted file.
#
# qemu 10 at least: Debian 12's 7.2 cuts a 32-bit program's mmap offset to 32 bits (a mapping
# past 4 GiB shows the file's start), hands a read of a vanished page of a mapping to Wine as
# an illegal instruction instead of a bus error (both seen when the engine still mapped files),
# and now and then crashes under Wine. Debian 12
# has qemu 10 in its backports, which are added as a source if missing, at the priority
# backports have anyway (100: nothing comes from there unless named), and qemu-user-static
# alone is named.
qemu_min=1:10.0
binfmt=/proc/sys/fs/binfmt_misc
i386_handler=':qemu-i386:M::\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F'

# The version of a package that is installed, or nothing.
installed_version() {
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)" = installed ] &&
        dpkg-query -W -f='${Version}' "$1"
}

install_qemu() {
    local have candidate codename suite
    have=$(installed_version qemu-user-static || true)
    [ -n "$have" ] && dpkg --compare-versions "$have" ge "$qemu_min" && return 0
    candidate=$(apt-cache policy qemu-user-static 2>/dev/null | sed -n 's/^ *Candidate: //p')
    if [ -n "$candidate" ] && [ "$candidate" != "(none)" ] && dpkg --compare-versions "$candidate" ge "$qemu_min"; then
        echo "Installing qemu-user-static $candidate"
        $sudo apt-get install -y -q --no-install-recommends qemu-user-static
        return 0
    fi
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    suite=$codename-backports
    # (Only the files apt reads, and not a line put out of use by a #.)
    if ! grep -qsE "^[^#]*[[:space:]]$suite([[:space:]]|\$)" /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
            /etc/apt/sources.list.d/*.sources; then
        echo "Adding Debian's $suite as a package source (pinned at 100: used only when named)"
        printf 'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$suite" | $sudo tee "/etc/apt/sources.list.d/$suite.sources" >/dev/null
        [ -e "/etc/apt/preferences.d/$suite" ] ||
            printf 'Package: *\nPin: release n=%s\nPin-Priority: 100\n' "$suite" |
            $sudo tee "/etc/apt/preferences.d/$suite" >/dev/null
    fi
    $sudo apt-get update -q
    echo "Installing qemu-user-static from $suite"
    # Its own dependencies (qemu-user, qemu-user-binfmt) come along from there, nothing else.
    $sudo apt-get install -y -q --no-install-recommends "qemu-user-static/$suite"
}

how32=$(scripts/runs-32bit) || how32=""
if [ "$how32" != native ]; then
    install_qemu
    mountpoint -q "$binfmt" || $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
    # Ours, but opened before qemu was upgraded: registered again with the new file.
    if [ -e "$binfmt/qemu-i386" ] && grep -qx 'interpreter /usr/bin/qemu-i386-static' "$binfmt/qemu-i386" &&
        [[ "$(scripts/runs-32bit || true)" == *" (deleted)" ]]; then
        echo -1 | $sudo tee "$binfmt/qemu-i386" >/dev/null
    fi
    if [ ! -e "$binfmt/qemu-i386" ]; then
        echo "$i386_handler" | $sudo tee "$binfmt/register" >/dev/null
    fi
    how32=$(scripts/runs-32bit) || {
        echo "scripts/deps.sh: 32-bit x86 programs do not run here, not even under qemu-i386 (see $binfmt/qemu-i386)" >&2
        exit 1
    }
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Enabling the i386 architecture for the 32-bit Wine"
    $sudo dpkg --add-architecture i386
    $sudo apt-get update -q
fi
# Its i386 dependencies are libraries only; the programs in PATH stay the amd64 ones.
install_missing wine32:i386

if [ "$how32" = native ]; then
    echo "32-bit Windows tests: the 32-bit Wine runs natively (the kernel runs 32-bit x86 programs)"
else
    version=$(qemu-i386-static --version 2>/dev/null | sed -n '1s/.* version \([^ ]*\).*/\1/p')
    echo "32-bit Windows tests: the 32-bit Wine runs under qemu-i386 ${version:-?} user-mode emulation (the kernel does not run 32-bit x86 programs; $how32 started through binfmt_misc)"
fi
