#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, only those that are missing.
#   scripts/deps.sh run    - what building and starting the program needs
#   scripts/deps.sh test   - that, plus what the tests and benchmarks need
#   scripts/deps.sh win    - what building the Windows programs and testing them under Wine
#                            needs; the 32-bit Wine only where the kernel runs 32-bit programs
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-test}

# The release build configures the tests and benchmarks too, so their libraries are here.
run_pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev qt6-translations-l10n
  fonts-wqy-microhei
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
)
test_pkgs=(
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
if [ "$what" = win ] && scripts/runs-32bit; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Enabling the i386 architecture for the 32-bit Wine"
    $sudo dpkg --add-architecture i386
    $sudo apt-get update -q
  fi
  pkgs+=(wine32:i386)
fi

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# A fresh machine has no package lists yet; refresh them once if the first try fails.
if ! $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
