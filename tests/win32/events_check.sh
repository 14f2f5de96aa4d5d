#!/usr/bin/env bash
# Events through the real runtime: trevanqo.dll registered with regsvr32
# in a prefix of the test's own, and a COM client built for Windows that
# connects a sink, enables COM3 (a pseudo-terminal) and receives
# NewReading, Unlocked and, after the watchdog's minute, NoData.
#   events_check.sh WIN64_BUILD_DIR PREFIX_PARENT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
win64=$1
source "$here/wine_prefix.sh" "$2"
wine regsvr32 /s "$(winepath -w "$win64/component/trevanqo.dll")"
python3 "$here/wine-pty-run" "$win64/tests/win32/win32_events_client.exe"
