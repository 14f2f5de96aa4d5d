# Shared helpers of the packaging tests (sourced). Each test file checks
# one way of installing Trevanqo; scripts/test-packaging runs them in order
# with SOURCE_DIR, BUILD_DIR and WORK (a scratch folder of the run) set.
set -euo pipefail

failures=0
pass() { printf '  ok    %s\n' "$*"; }
fail() { printf '  FAIL  %s\n' "$*"; failures=$((failures + 1)); }
# check DESCRIPTION COMMAND...: passes when the command succeeds; shows its
# output when it does not.
check() {
    local what=$1; shift
    local out
    if out=$("$@" 2>&1); then pass "$what"; else fail "$what"; printf '%s\n' "$out" | sed 's/^/        /' | tail -20; fi
}
# check_output DESCRIPTION PATTERN COMMAND...: the command succeeds and its
# output matches the extended regular expression PATTERN.
check_output() {
    local what=$1 pattern=$2; shift 2
    local out status=0
    out=$("$@" 2>&1) || status=$?
    if [ $status -eq 0 ] && grep -Eq -- "$pattern" <<<"$out"; then
        pass "$what"
    else
        fail "$what (exit $status, expected /$pattern/)"
        printf '%s\n' "$out" | sed 's/^/        /' | tail -20
    fi
}
finish() {
    [ "$failures" -eq 0 ] || { echo "  $failures check(s) failed"; exit 1; }
}

# An environment with no registration of the user's own and no system
# data folders but those the command names (XDG_DATA_DIRS=... among its
# first words): what a fresh account sees, whatever the machine has
# installed. (GIO still finds GLib's settings schemas, which it looks for
# under XDG_DATA_DIRS too.)
schemas=$(pkg-config --variable=schemasdir gio-2.0)
fresh_user() {
    local home=$WORK/home-$RANDOM
    mkdir -p "$home"
    env -u PYTHONPATH -u LD_LIBRARY_PATH HOME="$home" XDG_DATA_HOME="$home/.local/share" \
        XDG_DATA_DIRS="$home/no-system-data" GSETTINGS_SCHEMA_DIR="$schemas" "$@"
}

# Every ELF file under a folder.
elf_files() {
    find "$1" -type f -print0 | while IFS= read -r -d '' f; do
        if [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ]; then printf '%s\n' "$f"; fi
    done
}

# The suites that create classes by ProgID or register (cli, the server
# library, the Python host, serve against its peers, the C++ example):
# ctest -R of those that must not see the machine's stores.
progid_suites='^(Monitor|MonitorReplay|PortFollowing|Gpx|SampleDrive|DecodeSampleDrive|CommandLine|TemporaryStore|ServerLibrary|CppExample|python|serve\.peers|packaging)\.'
