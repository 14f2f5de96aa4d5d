# Part of deb.sh (sourced, with its variables): the packages installed on
# this machine with apt, used as a user uses them, then purged; the
# machine's files before and after must be the same. One run at a time
# (a lock), and never over an installation of the machine's own.
if [ "$(id -u)" -ne 0 ]; then
    echo "  skip  apt install and purge: needs root"
    return 0
fi
mkdir -p /run/lock
exec {lock_fd}>/run/lock/trevanqo-packaging-install.lock
flock "$lock_fd"
if dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -q 'install ok installed'; then
    echo "  skip  apt install and purge: the machine has Trevanqo's packages installed already, which this test would purge"
else
    # The folders packages write to, less dpkg's and apt's own records
    # and caches.
    listing() {
        find /etc /usr /lib /var/lib /opt -xdev \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/cache \) -prune -o -print 2>/dev/null | sort
    }
    listing >"$WORK/files-before"
    install_log=$WORK/apt-install.log
    if env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${debs[@]}" >"$install_log" 2>&1; then
        pass "apt installs the six packages"
        home=$WORK/installed-home
        mkdir -p "$home"
        as_user() { env -u PYTHONPATH -u LD_LIBRARY_PATH -u XDG_DATA_DIRS HOME="$home" XDG_DATA_HOME="$home/.local/share" "$@"; }
        check_output "installed: trevanqo --version from PATH" "^trevanqo $version\$" as_user trevanqo --version
        check_output "installed: the monitor creates the receiver from the system store, registering nothing" '^3$' \
            as_user bash -c "timeout 60 trevanqo monitor --no-gui --count 3 --speed 100 2>/dev/null | grep -c NewReading"
        check "... and writes no user store" test ! -e "$home/.local/share/trevanqo/registry.ini"
        check_output "installed: /usr/bin/python3 imports trevanqo and creates both classes" '^-1 1$' \
            as_user bash -c "cd / && /usr/bin/python3 -c 'import trevanqo; print(trevanqo.CreateObject(\"Trevanqo.GPS_Reading\").Id, trevanqo.CreateObject(\"Trevanqo.GPS\").CommPort)'"
        check "installed: py3compile byte-compiled the module" \
            bash -c "ls /usr/lib/python3/dist-packages/trevanqo/__pycache__/*.pyc"
        consumer=$WORK/installed-consumer
        if as_user cmake -S "$SOURCE_DIR/tests/packaging/consumer" -B "$consumer" -G Ninja >"$consumer.log" 2>&1 &&
           cmake --build "$consumer" >>"$consumer.log" 2>&1; then
            check_output "installed: a CMake consumer finds Trevanqo with no prefix given and reads a drive" '^fix 35\.' \
                "$consumer/read_drive" "$SOURCE_DIR/samples/drive-raleigh.nmea" 3
            check_output "installed: Trevanqo::automation creates by ProgID from the system store" '^distance 129\.76' \
                as_user "$consumer/create_by_progid"
        else
            fail "installed: a CMake consumer finds Trevanqo with no prefix given"; tail -20 "$consumer.log"
        fi
        check "installed: systemd-analyze verify passes the units as installed" \
            bash -c "out=\$(systemd-analyze verify /lib/systemd/system/trevanqo.socket /lib/systemd/system/trevanqo.service 2>&1); echo \"\$out\"; [ -z \"\$out\" ]"
        # The build tree's suites with the packages installed and, as
        # scripts/try leaves it, the build tree's server in the user's store.
        try_home=$WORK/try-home
        mkdir -p "$try_home"
        HOME="$try_home" XDG_DATA_HOME="$try_home/.local/share" "$BUILD_DIR/tools/trevanqo" register >/dev/null 2>&1 || true
        ctest_log=$WORK/installed-ctest.log
        if HOME="$try_home" XDG_DATA_HOME="$try_home/.local/share" \
           ctest --test-dir "$BUILD_DIR" -R "$progid_suites" -j "${PACKAGING_JOBS:-2}" >"$ctest_log" 2>&1; then
            pass "installed: the ProgID suites pass beside the packages and a user registration of the build tree"
        else
            fail "installed: the ProgID suites pass beside the packages and a user registration of the build tree"
            grep -E 'Failed|FAILED' "$ctest_log" | head -20 | sed 's/^/        /'
        fi
        owned=$(dpkg -L "${packages[@]}" | sort -u)
    else
        fail "apt installs the six packages"; tail -20 "$install_log"
        owned=
    fi
    env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -q "${packages[@]}" >"$WORK/apt-purge.log" 2>&1 ||
        { fail "apt purge removes the packages"; tail -20 "$WORK/apt-purge.log"; }
    left=$(printf '%s\n' $owned | grep -v '^/\.$' | while read -r f; do [ -f "$f" ] && echo "$f"; done || true)
    check "apt purge removes every file the packages listed ${left:+(left: $(echo $left))}" test -z "$left"
    listing >"$WORK/files-after"
    check "after the purge the machine's files are as before (lib, etc, usr, var/lib)" \
        diff "$WORK/files-before" "$WORK/files-after"
fi
flock -u "$lock_fd"
