#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, only those that are missing.
#   scripts/deps.sh run    - what building and starting the program needs (scripts/run)
#   scripts/deps.sh test   - that, plus what the tests, benchmarks and fuzz targets need
#                            (scripts/test)
#   scripts/deps.sh win    - what building the Windows programs and testing them under Wine
#                            needs, the 32-bit Wine included, and a line saying how its 32-bit
#                            Linux side runs: natively where the kernel runs 32-bit x86
#                            programs; else, with FILEMD5_I686_EMULATED=1, under qemu-i386
#                            user-mode emulation, which it sets up (qemu-user-static and a
#                            binfmt_misc handler, registered until the next boot; one already
#                            there is left as it is), and without it not at all.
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
  dbus at-spi2-core python3-pyatspi
)

win_pkgs=(
  cmake ninja-build file
  mingw-w64 googletest wine wine64 zip unzip
  nsis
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
# through binfmt_misc. Debian registers no i386 handler on amd64, since a kernel that has
# IA-32 emulation would then send every 32-bit program through the emulator: it is
# registered here, and only where the kernel cannot run them itself. F opens the emulator
# once, at registration, so it works from any mount namespace.
binfmt=/proc/sys/fs/binfmt_misc
if ! how32=$(scripts/runs-32bit); then
    if [ "${FILEMD5_I686_EMULATED:-0}" != 1 ]; then
        # Emulation only on request: some cases still fail under qemu 7.2, and once it is set up
        # every Wine prefix also sets up its 32-bit side under the emulator (minutes each).
        echo "32-bit Windows tests: 32-bit x86 programs do not run here; FILEMD5_I686_EMULATED=1 sets up qemu-i386 for them"
        exit 0
    fi
    install_missing qemu-user-static
    mountpoint -q "$binfmt" || $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
    if [ ! -e "$binfmt/qemu-i386" ]; then
        echo ':qemu-i386:M::\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' |
            $sudo tee "$binfmt/register" >/dev/null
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
    echo "32-bit Windows tests: the 32-bit Wine runs under ${how32%-static} emulation ($how32, started through binfmt_misc)"
fi
