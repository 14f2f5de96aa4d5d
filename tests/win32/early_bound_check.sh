#!/usr/bin/env bash
# The dual interfaces' vtables under Wine, called by slot from the type
# library embedded in trevanqo.dll (early_bound_check.cpp).
#   early_bound_check.sh WIN64_BUILD_DIR PREFIX_PARENT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
win64=$1
source "$here/wine_prefix.sh" "$2"
out=$(wine "$win64/tests/win32/win32_early_bound_check.exe" "$(winepath -w "$win64/component/trevanqo.dll" | tr -d '\r')" 2>&1 | tr -d '\r') || true
echo "$out"
grep -qx "[1-9][0-9]* cases, 0 failures" <<<"$out"
