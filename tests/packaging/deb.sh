# The Debian package: `cmake --build build --target package`, its control
# data and contents, the programs and the Python module run from a
# throwaway root it is unpacked into, and lintian's verdict.
source "$(dirname "$0")/lib.sh"

cmake --build "$BUILD_DIR" --target package >"$WORK/package.log" 2>&1 || { fail "the package target builds"; tail -20 "$WORK/package.log"; finish; }
version=$(sed -n 's/^project(Trevanqo VERSION \([0-9.]*\).*/\1/p' "$SOURCE_DIR/CMakeLists.txt")
deb=$BUILD_DIR/trevanqo_${version}_amd64.deb
check "the package is trevanqo_${version}_amd64.deb" test -f "$deb"

info=$(dpkg-deb -I "$deb")
check_output "control: name, version, architecture" '^ Package: trevanqo$' printf '%s\n' "$info"
check_output "control: version $version for amd64" "^ Version: $version\$" printf '%s\n' "$info"
check_output "control: computed library dependencies (GLib, GTK 4, the C++ runtime)" \
    '^ Depends: .*libglib2\.0-0 \(>= [0-9.]+\).*libgtk-4-1.*libstdc\+\+6' printf '%s\n' "$info"
check_output "control: shlibs for the two public libraries" 'shlibs' printf '%s\n' "$info"
check "control: no dependency on a package of its own libraries" bash -c "! grep -q 'libtrevanqo' <<<'$(printf '%s' "$info" | grep Depends)'"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(
  ./usr/bin/trevanqo ./usr/lib/libtrevanqo_core.so.1 ./usr/lib/libtrevanqo_automation.so.1 ./usr/lib/trevanqo/libtrevanqo.so
  ./usr/include/trevanqo/component/gps.h ./usr/lib/cmake/Trevanqo/TrevanqoConfig.cmake ./usr/lib/pkgconfig/trevanqo.pc
  ./usr/lib/python3/dist-packages/trevanqo/__init__.py ./usr/share/man/man1/trevanqo.1.gz ./usr/share/man/man1/trevanqo-monitor.1.gz
  ./usr/share/trevanqo/samples/drive-raleigh.nmea ./usr/share/trevanqo/registry.d/trevanqo.ini
  ./usr/share/bash-completion/completions/trevanqo ./usr/share/doc/trevanqo/copyright
)
missing=()
for f in "${expected[@]}"; do grep -qxF -- "$f" <<<"$contents" || missing+=("$f"); done
check "contents: program, libraries, headers, CMake and pkg-config files, Python, man pages, samples, store (missing: ${missing[*]:-none})" \
    test ${#missing[@]} -eq 0

root=$WORK/deb-root
dpkg -x "$deb" "$root"
check_output "unpacked: trevanqo --version" "^trevanqo $version\$" fresh_user "$root/usr/bin/trevanqo" --version
check_output "unpacked: trevanqo nav" '^distance 129\.76' fresh_user "$root/usr/bin/trevanqo" nav 35.7796,-78.6382 35.2271,-80.8431
check_output "unpacked: trevanqo monitor --count 3 replays the bundled drive: three readings, then it ends" '^3$' \
    fresh_user bash -c "timeout 60 '$root/usr/bin/trevanqo' monitor --no-gui --count 3 --speed 100 2>/dev/null | grep -c NewReading"
check_output "unpacked: python3 imports the module and creates both classes through the package's store" '^-1 1$' \
    fresh_user PYTHONPATH="$root/usr/lib/python3/dist-packages" XDG_DATA_DIRS="$root/usr/share" \
    /usr/bin/python3 -c 'import trevanqo; print(trevanqo.CreateObject("Trevanqo.GPS_Reading").Id, trevanqo.CreateObject("Trevanqo.GPS").CommPort)'

# lintian: only the tags README.md explains (one package, not a split).
allowed='link-to-shared-library-in-wrong-package|package-name-doesnt-match-sonames|pkg-config-unavailable-for-cross-compilation|maintscript-calls-ldconfig'
tags=$(lintian --no-tag-display-limit "$deb" 2>/dev/null | grep -E '^[EW]: ' | grep -Ev "$allowed" || true)
check "lintian reports no error or warning beyond those README.md explains ${tags:+($tags)}" test -z "$tags"
finish
