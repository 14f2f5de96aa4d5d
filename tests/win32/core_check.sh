#!/usr/bin/env bash
# The core built for Windows runs under Wine: the check program prints its
# result line, which the Linux build's arithmetic must match.
set -euo pipefail
win64=$1
here=$(dirname "$0")
source "$here/wine_prefix.sh" "$2"
out=$(wine "$win64/tests/win32/win32_core_check.exe" | tr -d '\r')
echo "$out"
grep -qx "core check: ok .*" <<<"$out"
