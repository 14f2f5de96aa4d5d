# Sourced: Wine of one bitness, its loader named explicitly. With wine32
# installed, Debian's plain `wine` is the 32-bit loader, and a 64-bit
# prefix made or run through it is not what a 64-bit program needs; so
# each bitness names its own loader and prefix architecture:
#   TREVANQO_WINE_BITS=64 (the default): wine64, a win64 prefix
#   TREVANQO_WINE_BITS=32: the 32-bit wine, a win32 prefix
# The functions wine, wineboot, winepath and wineserver then stand for
# that Wine, in this shell and in the bash scripts it starts.
case "${TREVANQO_WINE_BITS:=64}" in
  64) wine_loader=/usr/lib/wine/wine64; export WINEARCH=win64 ;;
  32) wine_loader=/usr/lib/wine/wine; export WINEARCH=win32 ;;
  *) echo "TREVANQO_WINE_BITS is '$TREVANQO_WINE_BITS', not 64 or 32" >&2; exit 2 ;;
esac
if [ ! -x "$wine_loader" ]; then
  echo "no $TREVANQO_WINE_BITS-bit Wine loader $wine_loader (scripts/install-deps installs wine64 and wine32:i386)" >&2
  exit 1
fi
export TREVANQO_WINE_BITS WINELOADER=$wine_loader
wine() { "$wine_loader" "$@"; }
wineboot() { "$wine_loader" wineboot.exe "$@"; }
winepath() { "$wine_loader" winepath.exe "$@"; }
wineserver() { /usr/lib/wine/wineserver "$@"; }
export -f wine wineboot winepath wineserver
