# The Debian packages, built from debian/ with debhelper as Debian builds
# them (dpkg-buildpackage, from a copy of the source tree in the scratch
# folder): their contents, control data, hardening and lintian's verdict;
# the program, the Python module and a CMake consumer run from a root they
# are unpacked into; the systemd units verified and the daemon started by
# socket activation. In CI (CI=true, as root; or TREVANQO_TEST_SYSTEM_INSTALL=1)
# the packages are also installed on the machine with apt and purged again,
# and the machine's files are compared before and after.
source "$(dirname "$0")/lib.sh"

version=$(sed -n 's/^project(Trevanqo VERSION \([0-9.]*\).*/\1/p' "$SOURCE_DIR/CMakeLists.txt")
debian_version=$(dpkg-parsechangelog -l "$SOURCE_DIR/debian/changelog" -S Version)
check "debian/changelog's version is the project's ($debian_version)" test "$debian_version" = "$version"

# The source tree as a clone has it (committed and new files, no build
# folders), built in the scratch folder: dpkg-buildpackage writes the
# packages beside the tree.
src=$WORK/deb/trevanqo-$version
mkdir -p "$src"
(cd "$SOURCE_DIR" && git ls-files -co --exclude-standard | grep -Ev '^build[^/]*/' | tar -cf - -T -) | tar -xf - -C "$src"
log=$WORK/deb/build.log
if ! (cd "$src" && DEB_BUILD_OPTIONS="parallel=${PACKAGING_JOBS:-2} noddebs" dpkg-buildpackage -b -us -uc >"$log" 2>&1); then
    fail "dpkg-buildpackage builds the packages"
    tail -30 "$log" | sed 's/^/        /'
    if grep -q 'dpkg-gensymbols: warning: some symbols or patterns disappeared' "$log"; then
        echo "        (the libraries' exports changed: scripts/update-debian-symbols writes the symbols files anew)"
    fi
    finish
fi
pass "dpkg-buildpackage builds the packages"
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
packages=(libtrevanqo-automation1 libtrevanqo-core1 libtrevanqo-dev trevanqo trevanqo-gtk python3-trevanqo)
debs=()
for p in "${packages[@]}"; do debs+=("$WORK/deb/${p}_${version}_${arch}.deb"); done
check "six packages: ${packages[*]}" ls "${debs[@]}"
deb() { echo "$WORK/deb/$1_${version}_${arch}.deb"; }

# contains PACKAGE PATH...: each path is in the package.
contains() {
    local package=$1; shift
    local listing missing=()
    listing=$(dpkg-deb -c "$(deb "$package")" | awk '{print $6}' | sed 's|^\./|/|')
    for f in "$@"; do grep -qxF -- "$f" <<<"$listing" || missing+=("$f"); done
    check "$package holds ${*: -1} and the rest (missing: ${missing[*]:-none})" test ${#missing[@]} -eq 0
}
lib=/usr/lib/$multiarch
contains libtrevanqo-automation1 $lib/libtrevanqo_automation.so.1 $lib/libtrevanqo_automation.so.$version
contains libtrevanqo-core1 $lib/libtrevanqo_core.so.1 $lib/libtrevanqo_core.so.$version
contains libtrevanqo-dev /usr/include/trevanqo/component/gps.h /usr/include/trevanqo/automation/requires_cxx20.h \
    $lib/libtrevanqo_core.so $lib/libtrevanqo_automation.so $lib/cmake/Trevanqo/TrevanqoConfig.cmake \
    $lib/pkgconfig/trevanqo.pc $lib/pkgconfig/trevanqo-automation.pc
contains trevanqo /usr/bin/trevanqo $lib/trevanqo/libtrevanqo.so /usr/share/trevanqo/registry.d/trevanqo.ini \
    /usr/share/trevanqo/samples/drive-raleigh.nmea /usr/share/man/man1/trevanqo-serve.1.gz \
    /usr/share/bash-completion/completions/trevanqo /lib/systemd/system/trevanqo.service \
    /lib/systemd/system/trevanqo.socket /etc/default/trevanqo /usr/share/doc/trevanqo/copyright
contains trevanqo-gtk $lib/trevanqo/libtrevanqo_gtk.so /usr/share/icons/hicolor/32x32/apps/trevanqo.png
contains python3-trevanqo /usr/lib/python3/dist-packages/trevanqo/__init__.py
check "only libtrevanqo-dev has headers and .so links" \
    bash -c "! for p in ${packages[*]}; do [ \$p = libtrevanqo-dev ] || dpkg-deb -c $WORK/deb/\${p}_${version}_${arch}.deb; done | grep -E '/usr/include/|\\.so -> '"

field() { dpkg-deb -f "$(deb "$1")" "$2"; }
check_output "libtrevanqo-dev depends on both libraries, libglib2.0-dev and pkg-config" \
    'libtrevanqo-core1 \(= '"$version"'\).*libtrevanqo-automation1.*libglib2\.0-dev.*pkg-config' field libtrevanqo-dev Depends
check_output "the program depends on the object layer's package" 'libtrevanqo-automation1' field trevanqo Depends
check "... and on no GTK, which trevanqo-gtk brings" bash -c "! dpkg-deb -f '$(deb trevanqo)' Depends | grep -q gtk"
check_output "the GTK module's package depends on GTK 4" 'libgtk-4-1' field trevanqo-gtk Depends
check_output "python3-trevanqo depends on Debian's python3 of this release" 'python3 \(<< 3\.[0-9]+\), python3 \(>= 3\.[0-9]+~\)' \
    field python3-trevanqo Depends
for p in libtrevanqo-automation1 libtrevanqo-core1 libtrevanqo-dev trevanqo-gtk; do
    check_output "$p is Multi-Arch: same" '^same$' field $p Multi-Arch
done
for p in libtrevanqo-automation1 libtrevanqo-core1; do
    check_output "$p carries a symbols file and a shlibs file" 'symbols.*shlibs|shlibs.*symbols' \
        bash -c "dpkg-deb -I '$(deb $p)' | tr '\n' ' '"
done
check_output "python3-trevanqo byte-compiles at install (py3compile) and cleans at removal (py3clean)" \
    'py3compile -p python3-trevanqo.*py3clean -p python3-trevanqo' \
    bash -c "d=\$(mktemp -d '$WORK/control.XXXX'); dpkg-deb -e '$(deb python3-trevanqo)' \$d; cat \$d/postinst \$d/prerm | tr '\n' ' '"

# dpkg-buildflags' hardening: in the compile lines, and in the binaries.
check_output "the build compiles with dpkg-buildflags' hardening" '-fstack-protector-strong.*-D_FORTIFY_SOURCE=2|-D_FORTIFY_SOURCE=2.*-fstack-protector-strong' \
    grep -m1 -E 'c\+\+ .*-o [^ ]*gps\.cpp\.o' "$log"
root=$WORK/deb-root
for d in "${debs[@]}"; do dpkg -x "$d" "$root"; done
for elf in usr/bin/trevanqo ${lib#/}/libtrevanqo_core.so.1 ${lib#/}/trevanqo/libtrevanqo.so; do
    check_output "$elf: full RELRO with bind-now" 'BIND_NOW|FLAGS_1.*NOW' readelf -d "$root/$elf"
done
check_output "the program is a position-independent executable" 'Type: +DYN' readelf -h "$root/usr/bin/trevanqo"

# lintian, errors and warnings: none.
tags=$(lintian --tag-display-limit 0 "${debs[@]}" 2>/dev/null | grep -E '^[EW]: ' || true)
check "lintian reports no error or warning ${tags:+($tags)}" test -z "$tags"

# The unpacked root: the program, Python and a CMake consumer.
check_output "unpacked: trevanqo --version" "^trevanqo $version\$" fresh_user "$root/usr/bin/trevanqo" --version
check_output "unpacked: trevanqo nav" '^distance 129\.76' fresh_user "$root/usr/bin/trevanqo" nav 35.7796,-78.6382 35.2271,-80.8431
check_output "unpacked: python3 imports the module and creates both classes through the package's store" '^-1 1$' \
    fresh_user PYTHONPATH="$root/usr/lib/python3/dist-packages" XDG_DATA_DIRS="$root/usr/share" \
    /usr/bin/python3 -c 'import trevanqo; print(trevanqo.CreateObject("Trevanqo.GPS_Reading").Id, trevanqo.CreateObject("Trevanqo.GPS").CommPort)'
consumer=$WORK/deb-consumer
if cmake -S "$SOURCE_DIR/tests/packaging/consumer" -B "$consumer" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >"$consumer.log" 2>&1 &&
   cmake --build "$consumer" >>"$consumer.log" 2>&1; then
    check_output "unpacked: find_package(Trevanqo) from the multiarch folder builds a consumer that reads a drive" '^fix 35\.' \
        "$consumer/read_drive" "$SOURCE_DIR/samples/drive-raleigh.nmea" 3
else
    fail "unpacked: find_package(Trevanqo) from the multiarch folder builds a consumer"; tail -20 "$consumer.log"
fi

# The units: systemd-analyze verify (with the unpacked program in
# ExecStart, as the machine has none installed), the socket's addresses,
# and the program started on them by socket activation.
units=$WORK/units
mkdir -p "$units"
sed "s|/usr/bin/trevanqo|$root/usr/bin/trevanqo|" "$root/lib/systemd/system/trevanqo.service" >"$units/trevanqo.service"
cp "$root/lib/systemd/system/trevanqo.socket" "$units/"
check "systemd-analyze verify passes the service and the socket" \
    bash -c "out=\$(systemd-analyze verify --man=no '$units/trevanqo.socket' '$units/trevanqo.service' 2>&1); echo \"\$out\"; [ -z \"\$out\" ]"
check_output "the socket listens on 127.0.0.1 and ::1 at port 29470, not gpsd's 2947" \
    '^ListenStream=127\.0\.0\.1:29470 ListenStream=\[::1\]:29470 $' \
    bash -c "grep '^ListenStream=' '$units/trevanqo.socket' | tr '\n' ' '"
check_output "the service reads /etc/default/trevanqo, which names the receiver" 'TREVANQO_SERVE_OPTIONS="--device /dev/ttyUSB0"' \
    bash -c "grep -q '^EnvironmentFile=-/etc/default/trevanqo' '$units/trevanqo.service' && grep '^TREVANQO_SERVE_OPTIONS' '$root/etc/default/trevanqo'"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
activated=$WORK/activated
mkdir -p "$activated"
check_output "the packaged program serves by socket activation" '"class":"VERSION","release":"'"$version"'"' \
    env HOME="$activated" XDG_DATA_HOME="$activated" XDG_DATA_DIRS="$root/usr/share" bash -c "
        systemd-socket-activate -l 127.0.0.1:$port -E HOME -E XDG_DATA_HOME -E XDG_DATA_DIRS \
            '$root/usr/bin/trevanqo' serve --simulate 2>'$activated/err' & activator=\$!
        sleep 0.3
        python3 -c 'import socket; s = socket.create_connection((\"127.0.0.1\", $port)); s.settimeout(20); print(s.recv(4096).decode())'
        kill \$activator; wait \$activator"

# Installed on the machine and purged: only in CI, or when asked.
if [ "${CI:-}" = true ] || [ -n "${TREVANQO_TEST_SYSTEM_INSTALL:-}" ]; then
    source "$(dirname "$0")/deb_system_install.sh"
else
    echo "  skip  apt install and purge on this machine: runs in CI (CI=true) or with TREVANQO_TEST_SYSTEM_INSTALL=1"
fi
finish
