#!/usr/bin/env bash
# chinese_win_test.sh core_tests.exe [GTEST_FILTER] - runs Windows tests as a user of a Chinese
# Windows: Wine takes the system's locale, and with it the ANSI code page (936, GBK), from
# LC_ALL, here zh_CN.UTF-8 compiled privately. The tests insist on that locale
# (FILEMD5_SYSTEM_LOCALE), so a machine where it could not be made fails rather than skips.
set -euo pipefail
tests=$1
filter=${2:-VerifyRun.ListsThatAreNotUtf8AreRead}
wine="$(cd "$(dirname "$0")/.." && pwd)/scripts/wine"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
localedef -i zh_CN -f UTF-8 "$dir/zh_CN.UTF-8" >/dev/null 2>&1 || true
[ -d "$dir/zh_CN.UTF-8" ] || { echo "could not compile the locale zh_CN.UTF-8 (Debian package locales)"; exit 1; }
export LOCPATH="$dir" LC_ALL=zh_CN.UTF-8 FILEMD5_SYSTEM_LOCALE=zh-CN
"$wine" "$tests" --gtest_filter="$filter"
