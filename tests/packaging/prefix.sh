# cmake --install to a prefix: the layout, the SONAMEs, $ORIGIN run paths,
# and the installed program, libraries and Python module working after the
# prefix has been moved.
source "$(dirname "$0")/lib.sh"

prefix=$WORK/prefix
cmake --install "$BUILD_DIR" --prefix "$prefix" >/dev/null

expected=(
  bin/trevanqo
  lib/libtrevanqo_core.so.1 lib/libtrevanqo_automation.so.1 lib/libtrevanqo_core.so lib/trevanqo/libtrevanqo.so
  include/trevanqo/component/gps.h include/trevanqo/reading/gps_reading.h include/trevanqo/automation/ref.h
  lib/cmake/Trevanqo/TrevanqoConfig.cmake lib/cmake/Trevanqo/TrevanqoConfigVersion.cmake
  lib/pkgconfig/trevanqo.pc lib/pkgconfig/trevanqo-automation.pc
  share/trevanqo/samples/drive-raleigh.nmea share/trevanqo/samples/drive-short-gn.nmea
  share/icons/hicolor/32x32/apps/trevanqo.png
  share/doc/trevanqo/LICENSE share/trevanqo/registry.d/trevanqo.ini
  lib/python3/dist-packages/trevanqo/__init__.py lib/python3/dist-packages/trevanqo/registry.ini
  share/man/man1/trevanqo.1.gz share/man/man1/trevanqo-monitor.1.gz share/bash-completion/completions/trevanqo
)
missing=()
for f in "${expected[@]}"; do [ -e "$prefix/$f" ] || missing+=("$f"); done
check "the prefix holds the program, libraries, headers, package files and samples (missing: ${missing[*]:-none})" \
    test ${#missing[@]} -eq 0

# The installed headers: the typed API and the object layer, nothing of
# the receiver or the platform. Each compiles on its own as a program
# includes it (<trevanqo/...>, with only the prefix's include folder),
# clean of every warning a careful consumer turns on.
installed_headers=$(cd "$prefix/include" && find trevanqo -name '*.h' | sort)
internal=$(grep -E '^trevanqo/(receiver|platform|tools)/' <<<"$installed_headers" || true)
check "no internal header is installed ${internal:+($internal)}" test -z "$internal"
headers_fail=$(cd "$prefix/include" && printf '%s\n' $installed_headers |
    xargs -P 4 -I{} sh -c "printf '#include <{}>\n' | g++ -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Werror \
        -I. $(pkg-config --cflags glib-2.0) -x c++ - 2>&1 >/dev/null | head -3 || true" )
check "every installed header compiles alone, warning-free under -Wall -Wextra -Wpedantic -Wshadow ${headers_fail:+($headers_fail)}" \
    test -z "$headers_fail"
# As C++17 (GCC 12's default), the compile stops at the one #error that
# says why (and the missing include that ends it).
cxx17_errors=$(printf '#include <trevanqo/component/gps.h>\nint main() {}\n' |
    g++ -std=c++17 -fsyntax-only -I"$prefix/include" -x c++ - 2>&1 | grep -E 'error:' || true)
check "a C++17 compile stops at one #error that names C++20 ($(head -1 <<<"$cxx17_errors"))" \
    bash -c '[ "$(grep -c "#error" <<<"$1")" = 1 ] && [ "$(wc -l <<<"$1")" -le 2 ] && head -1 <<<"$1" | grep -q "need C++20"' _ "$cxx17_errors"

# A headless consumer of the core library loads GLib and the C++ runtime,
# and no GTK: the window is the module lib/trevanqo/libtrevanqo_gtk.so.
needed=$(readelf -d "$prefix/lib/libtrevanqo_core.so.1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
unexpected=$(grep -Ev '^(libtrevanqo_automation\.so\.1|lib(glib|gobject|gio)-2\.0\.so\.0|libstdc\+\+\.so\.6|libm\.so\.6|libgcc_s\.so\.1|libc\.so\.6|ld-linux-x86-64\.so\.2)$' <<<"$needed" || true)
check "the core library needs only GLib and the C++ runtime ${unexpected:+(also: $(echo $unexpected))}" test -z "$unexpected"
if [ -f "$prefix/lib/trevanqo/libtrevanqo_gtk.so" ]; then
    check_output "the window module needs GTK 4 and exports its entry alone" '^trevanqo_gtk_create_window_view$' \
        bash -c "readelf -d '$prefix/lib/trevanqo/libtrevanqo_gtk.so' | grep -q 'libgtk-4' && nm -D --defined-only '$prefix/lib/trevanqo/libtrevanqo_gtk.so' | awk '{print \$3}'"
fi

sonames=$(for lib in core automation; do readelf -d "$prefix/lib/libtrevanqo_$lib.so.1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p'; done)
check "SONAMEs libtrevanqo_core.so.1 and libtrevanqo_automation.so.1" \
    test "$sonames" = $'libtrevanqo_core.so.1\nlibtrevanqo_automation.so.1'
check "the in-process server module has no SONAME" \
    bash -c "! readelf -d '$prefix/lib/trevanqo/libtrevanqo.so' | grep -q SONAME"

# Run paths: only $ORIGIN-relative entries, nothing of the build tree.
bad_runpaths=$(elf_files "$prefix" | while read -r f; do
    readelf -d "$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p' | tr ':' '\n' |
        grep -v '^\$ORIGIN\(/\|$\)' | sed "s|^|$f: |" || true; done)
check "every run path is \$ORIGIN-relative ${bad_runpaths:+($bad_runpaths)}" test -z "$bad_runpaths"

# Move the prefix: everything below must still work from its new place.
moved=$WORK/moved
mv "$prefix" "$moved"
check_output "the moved program runs: nav" '^distance 129\.76' \
    fresh_user "$moved/bin/trevanqo" nav 35.7796,-78.6382 35.2271,-80.8431
check_output "the moved program's monitor, with no arguments, plays the sample drive compiled into it" 'NewReading 35\.[0-9]+ N' \
    fresh_user env -u DISPLAY -u WAYLAND_DISPLAY bash -c "timeout 30 '$moved/bin/trevanqo' monitor 2>/dev/null | head -1"
check_output "... and ends after --count 3 readings" '^3$' \
    fresh_user bash -c "timeout 60 '$moved/bin/trevanqo' monitor --no-gui --count 3 --speed 100 2>/dev/null | grep -c NewReading"
user_home=$WORK/monitor-home
check_output "with the prefix on XDG_DATA_DIRS the monitor creates the receiver from the installed store" '^1$' \
    env HOME="$user_home" XDG_DATA_HOME="$user_home" XDG_DATA_DIRS="$moved/share" \
    bash -c "timeout 60 '$moved/bin/trevanqo' monitor --no-gui --count 1 --speed 100 2>/dev/null | grep -c NewReading"
check "... and writes no registration of the user's own" test ! -e "$user_home/trevanqo/registry.ini"
check "no library is resolved outside the moved prefix or the system" \
    bash -c "! ldd '$moved/bin/trevanqo' '$moved/lib/trevanqo/libtrevanqo.so' | grep -E 'not found|$BUILD_DIR'"

xdg=$WORK/register-home
check_output "register with no argument finds the moved prefix's server" "$moved/lib/trevanqo/libtrevanqo.so" \
    env HOME="$xdg" XDG_DATA_HOME="$xdg" bash -c "'$moved/bin/trevanqo' register && cat '$xdg/trevanqo/registry.ini'"
# Python from the moved prefix, imported from another folder by Debian's
# interpreter, with no registration of the user's own: the classes come
# from the system store under XDG_DATA_DIRS, or without it from the store
# beside the module.
site=$moved/lib/python3/dist-packages
create_both='import trevanqo; g = trevanqo.CreateObject("Trevanqo.GPS"); r = trevanqo.CreateObject("Trevanqo.GPS_Reading"); print(trevanqo.__version__, r.Id, g.CommPort)'
cd "$WORK"
check_output "python3 imports the module and creates both classes through the system store" '^0\.2\.[0-9]+ -1 1$' \
    fresh_user PYTHONPATH="$site" XDG_DATA_DIRS="$WORK/none:$moved/share" /usr/bin/python3 -c "$create_both"
check_output "... and through the store beside the module when no system store is on XDG_DATA_DIRS" '^0\.2\.[0-9]+ -1 1$' \
    fresh_user PYTHONPATH="$site" XDG_DATA_DIRS="$WORK/none" /usr/bin/python3 -c "$create_both"

# A user's registration is read first: one naming a server that does not
# exist is skipped with a warning naming the user's store, and the system
# store serves (creation fails, and the program exits 1, otherwise).
user_home=$WORK/user-registration
mkdir -p "$user_home/trevanqo"
sed 's|^server = .*|server = /nowhere/libtrevanqo.so|' "$moved/share/trevanqo/registry.d/trevanqo.ini" >"$user_home/trevanqo/registry.ini"
check_output "a user's registration comes before the system store" \
    "skipping the registration in $user_home/trevanqo/registry.ini: its server /nowhere/libtrevanqo.so is missing" \
    env -u PYTHONPATH HOME="$user_home" XDG_DATA_HOME="$user_home" PYTHONPATH="$site" XDG_DATA_DIRS="$moved/share" \
    /usr/bin/python3 -c 'import trevanqo; trevanqo.CreateObject("Trevanqo.GPS")'
# A prefix of ~/.local: the installation's store sits beside the user's own
# (registry.d under the data home), which it leaves as it was.
home=$WORK/local-home
mkdir -p "$home/.local/share/trevanqo"
printf '[class Other.Thing]\nclsid = {00000000-0000-0000-0000-000000000001}\nserver = /other.so\n' >"$home/.local/share/trevanqo/registry.ini"
cp "$home/.local/share/trevanqo/registry.ini" "$WORK/user-store-before"
cmake --install "$BUILD_DIR" --prefix "$home/.local" >/dev/null
check "installing into ~/.local leaves the user's own store as it was" cmp "$WORK/user-store-before" "$home/.local/share/trevanqo/registry.ini"
# (Without the store beside the module, so the data home's registry.d must serve.)
rm "$home/.local/lib/python3/dist-packages/trevanqo/registry.ini"
check_output "... and its classes are created from there with no register step and no XDG settings" '^0\.2\.[0-9]+ -1 1$' \
    env -u PYTHONPATH -u XDG_DATA_HOME -u XDG_DATA_DIRS HOME="$home" PYTHONPATH="$home/.local/lib/python3/dist-packages" \
    bash -c "cd '$WORK' && XDG_DATA_DIRS='$WORK/none' /usr/bin/python3 -c '$create_both'"
check_output "the installed man page renders" 'trevanqo-nav' env MANWIDTH=80 man -l "$moved/share/man/man1/trevanqo-nav.1.gz"
finish
