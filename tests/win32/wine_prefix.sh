# Sourced by the Wine tests: a fresh Wine prefix of the test's own under
# PARENT_DIR, quiet Wine, and the prefix's own wineserver, ended on exit
# (wineserver -k acts on this prefix's server only). wineboot sets the
# prefix up and `wineserver -w` waits until it has settled and its registry
# is written; the test then runs on a persistent server (wineserver -p), so
# its Wine programs do not each start one. The server's stderr goes to a
# file: a pseudo-terminal Wine holds sends it a hang-up when its other end
# closes.
#   source wine_prefix.sh PARENT_DIR
prefix_parent=$1
# The Wine of the bitness under test (TREVANQO_WINE_BITS, 64 or 32).
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/win32/wine_loader.sh"
rm -rf "$prefix_parent"
mkdir -p "$prefix_parent"
export WINEPREFIX=$prefix_parent/prefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# On exit the prefix's server ends, and the prefix (some 700 MB) goes, so
# that the build folder does not keep one for every test;
# TREVANQO_KEEP_WINE_PREFIX=1 keeps it for a look. The logs stay.
end_wine() {
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
  WINEPREFIX=$WINEPREFIX wineserver -w 2>/dev/null || true
  [ -n "${TREVANQO_KEEP_WINE_PREFIX:-}" ] || rm -rf "$WINEPREFIX"
}
trap end_wine EXIT
wineboot -i >/dev/null 2>"$prefix_parent/wineboot.log"
wineserver -w
wineserver -p 2>"$prefix_parent/wineserver.log"
