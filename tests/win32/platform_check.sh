#!/usr/bin/env bash
# The Win32 platform under Wine, on a virtual display (the monitor window
# is a real top-level window, which Wine cannot make without one): the
# test program runs every case against a pseudo-terminal as COM3.
#   platform_check.sh WIN64_BUILD_DIR PREFIX_PARENT [CASE...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${TREVANQO_ON_XVFB:-}" ]; then
  exec env TREVANQO_ON_XVFB=1 "$here/../../scripts/with-xvfb" "$0" "$@"
fi
win64=$1
parent=$2
shift 2
source "$here/wine_prefix.sh" "$parent"
python3 "$here/wine-pty-run" "$win64/tests/win32/win32_platform_test.exe" "$@"
