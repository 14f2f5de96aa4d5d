#!/usr/bin/env bash
# Events through the real runtime: trevanqo.dll registered with regsvr32
# in a prefix of the test's own, and a COM client built for Windows that
# connects a sink, enables COM3 (a pseudo-terminal) and receives
# NewReading, Unlocked and, after the watchdog's minute, NoData. First the
# same client sends a table of sentences (rmc_sentences.txt) through COM3:
# the Singles of each reading equal those the Linux build decodes, in this
# bitness as in the other.
#   events_check.sh WIN_BUILD_DIR PREFIX_PARENT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
win=$1
linux=${TREVANQO_LINUX_BUILD_DIR:?the Linux build folder}
source "$here/wine_prefix.sh" "$2"
wine regsvr32 /s "$(winepath -w "$win/component/trevanqo.dll")"
TREVANQO_SENTENCES=$(winepath -w "$here/rmc_sentences.txt" | tr -d '\r') \
  python3 "$here/wine-pty-run" "$win/tests/win32/win32_events_client.exe" | tr -d '\r' | tee "$prefix_parent/client.txt"
grep -E '^(reading|unlocked)' "$prefix_parent/client.txt" >"$prefix_parent/windows.txt" || true
grep -v '^#' "$here/rmc_sentences.txt" | "$linux/tools/trevanqo" decode - 2>/dev/null | python3 -c '
import json, sys
for line in sys.stdin:
    e = json.loads(line)
    if e["event"] == "NewReading":
        print("reading", *(repr(e[k]) for k in ("latitude", "longitude", "speed", "direction")))
    elif e["event"] == "Unlocked":
        print("unlocked")
' >"$prefix_parent/linux.txt"
[ -s "$prefix_parent/linux.txt" ] || { echo "FAILED: the Linux build decoded nothing"; exit 1; }
diff "$prefix_parent/linux.txt" "$prefix_parent/windows.txt" ||
  { echo "FAILED: the decoded Singles differ from the Linux build's"; exit 1; }
echo "decoded Singles: $(grep -c '^reading' "$prefix_parent/windows.txt") readings as on Linux"
