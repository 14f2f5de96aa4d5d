# Downstream projects built three ways, each reading a replayed drive
# through a pseudo-terminal with the typed API: find_package against the
# installed prefix, pkg-config against it, and add_subdirectory of the
# source tree.
source "$(dirname "$0")/lib.sh"

prefix=$WORK/moved          # installed (and moved) by prefix.sh, or here when run alone
[ -d "$prefix" ] || cmake --install "$BUILD_DIR" --prefix "$prefix" >/dev/null
drive=$SOURCE_DIR/samples/drive-raleigh.nmea
here=$(cd "$(dirname "$0")" && pwd)
jobs=${PACKAGING_JOBS:-2}

reads_drive() { local what=$1; shift; check_output "$what: the consumer reads 3 fixes of the drive" '^fix 35\.[0-9]+ -78\.' "$@" "$drive" 3; }

out=$WORK/consumer-cmake
if cmake -S "$here/consumer" -B "$out" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$WORK/consumer-cmake.log" 2>&1 &&
   cmake --build "$out" >>"$WORK/consumer-cmake.log" 2>&1; then
    pass "find_package(Trevanqo 0.2): configures and builds"
    reads_drive "find_package" "$out/read_drive"
    check_output "find_package: Trevanqo::automation alone creates a class by ProgID from the installed store" '^distance 129\.76' \
        fresh_user XDG_DATA_DIRS="$prefix/share" "$out/create_by_progid"
else
    fail "find_package(Trevanqo 0.2): configures and builds"; tail -20 "$WORK/consumer-cmake.log"
fi
check "find_package(Trevanqo 1.0) refuses this release" \
    bash -c "! cmake -S '$here/consumer' -B '$WORK/consumer-cmake-1.0' -DCMAKE_PREFIX_PATH='$prefix' -DTREVANQO_WANTED=1.0 >/dev/null 2>&1"

# The README's C++ program and its CMakeLists.txt are these files, word
# for word (each block follows a comment naming its file), and they build
# and run as written.
readme_block() {
    awk -v marker="<!-- $1 -->" '$0 == marker {found = 1; next} found && /^```/ {if (inside) exit; inside = 1; next} inside' "$SOURCE_DIR/README.md"
}
for f in CMakeLists.txt distance.cpp; do
    check "README.md shows tests/packaging/readme_consumer/$f as it is" \
        diff <(readme_block "tests/packaging/readme_consumer/$f") "$here/readme_consumer/$f"
done
out=$WORK/consumer-readme
if cmake -S "$here/readme_consumer" -B "$out" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$WORK/consumer-readme.log" 2>&1 &&
   cmake --build "$out" >>"$WORK/consumer-readme.log" 2>&1; then
    check_output "the README's program builds with find_package and prints the distance and the reading" \
        '^Raleigh to Charlotte: 129\.8 miles, bearing 256$' "$out/distance"
else
    fail "the README's program builds with find_package"; tail -20 "$WORK/consumer-readme.log"
fi

out=$WORK/consumer-pkgconfig
mkdir -p "$out"
cp "$here/consumer/read_drive.cpp" "$here/consumer/Makefile" "$out/"
if make -C "$out" PKG_CONFIG_PATH="$prefix/lib/pkgconfig" >"$WORK/consumer-pkgconfig.log" 2>&1; then
    pass "pkg-config trevanqo: a Makefile builds"
    reads_drive "pkg-config" env LD_LIBRARY_PATH="$prefix/lib" "$out/read_drive"
    check_output "pkg-config trevanqo-automation: a program of the object layer alone builds and creates by ProgID" '^distance 129\.76' \
        env PKG_CONFIG_PATH="$prefix/lib/pkgconfig" bash -c "c++ -std=c++20 \$(pkg-config --cflags trevanqo-automation) -o '$out/create_by_progid' '$here/consumer/create_by_progid.cpp' \
                 \$(pkg-config --libs trevanqo-automation) && LD_LIBRARY_PATH='$prefix/lib' XDG_DATA_DIRS='$prefix/share' \
                 HOME='$WORK/pc-home' XDG_DATA_HOME='$WORK/pc-home' '$out/create_by_progid'"
else
    fail "pkg-config trevanqo: a Makefile builds"; tail -20 "$WORK/consumer-pkgconfig.log"
fi
check_output "pkg-config --modversion trevanqo" '^0\.2\.' env PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion trevanqo

out=$WORK/consumer-subproject
# No optimisation: the test needs the program, not its speed.
if cmake -S "$here/subproject" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=None -DTREVANQO_SOURCE_DIR="$SOURCE_DIR" >"$WORK/consumer-sub.log" 2>&1 &&
   cmake --build "$out" -j "$jobs" >>"$WORK/consumer-sub.log" 2>&1; then
    pass "add_subdirectory(trevanqo): configures and builds"
    reads_drive "add_subdirectory" "$out/read_drive"
else
    fail "add_subdirectory(trevanqo): configures and builds"; tail -20 "$WORK/consumer-sub.log"
fi
finish
