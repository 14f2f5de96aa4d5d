#!/usr/bin/env bash
# run_under_wine.sh PREFIX_PARENT PROGRAM [ARGS...]: runs a Windows program
# of the build under Wine, in a prefix of the build's own under
# PREFIX_PARENT, and exits with its status. TREVANQO_WINE_BITS (64 or 32)
# names the Wine (wine_loader.sh).
#
# The prefix is made at the first run and kept: making one takes some
# seconds, using it well under one. The step starts the prefix's wineserver
# and ends it before it returns, so no server outlives the build step.
set -euo pipefail
prefix_parent=$1
shift
source "$(dirname "$0")/wine_loader.sh"
export WINEPREFIX=$prefix_parent/prefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs: a build step needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
end_wine() { wineserver -k 2>/dev/null || true; }
trap end_wine EXIT
if [ ! -f "$WINEPREFIX/.trevanqo-ready" ]; then
  wineboot -i >/dev/null 2>"$prefix_parent/wineboot.log"
  wineserver -w
  touch "$WINEPREFIX/.trevanqo-ready"
fi
wineserver -p 2>"$prefix_parent/wineserver.log"
wine "$@"
