#!/usr/bin/env bash
# trevanqo.dll registered with regsvr32 in a prefix of the test's own and
# called by a late-bound C++ host (invoke_check.cpp): by-reference and
# named arguments, the interfaces' refusals, apartments.
#   invoke_check.sh WIN_BUILD_DIR PREFIX_PARENT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
win=$1
source "$here/wine_prefix.sh" "$2"
wine regsvr32 /s "$(winepath -w "$win/component/trevanqo.dll" | tr -d '\r')"
out=$(wine "$win/tests/win32/win32_invoke_check.exe" 2>&1 | tr -d '\r') || true
echo "$out"
grep -qx "[1-9][0-9]* cases, 0 failures" <<<"$out"
