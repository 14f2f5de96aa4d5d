# The suites that create classes by ProgID or register, run once more in
# an account that has everything a user's machine may have: an installed
# system store (as the .deb leaves in /usr/share) whose server is not one,
# and a stale user store (as `scripts/try` leaves after the build tree
# moved) under both $XDG_DATA_HOME and $HOME/.local/share. Each test makes
# its own fresh account, so they pass as in the ordinary run. Nothing of
# the machine is touched: the stores are scratch folders of this run.
source "$(dirname "$0")/lib.sh"

polluted=$WORK/polluted
store_text() {  # store_text SERVER: a store naming SERVER for both classes
    sed "s|^\(server\|path\) = .*|\1 = $1|" "$BUILD_DIR/install-stores/system/trevanqo.ini"
}
mkdir -p "$polluted/data-dirs/trevanqo/registry.d" "$polluted/lib/trevanqo" \
         "$polluted/data-home/trevanqo" "$polluted/home/.local/share/trevanqo"
# The installed store names its server relatively, as the package's does;
# there it finds a file that is no library.
store_text ../../../lib/trevanqo/libtrevanqo.so >"$polluted/data-dirs/trevanqo/registry.d/trevanqo.ini"
echo "not a library" >"$polluted/lib/trevanqo/libtrevanqo.so"
store_text /nonexistent/build/component/libtrevanqo.so >"$polluted/data-home/trevanqo/registry.ini"
cp "$polluted/data-home/trevanqo/registry.ini" "$polluted/home/.local/share/trevanqo/registry.ini"
cp -r "$polluted/data-dirs/trevanqo" "$polluted/data-dirs/trevanqo.bak"  # to see that nothing wrote there
polluted_env=(env HOME="$polluted/home" XDG_DATA_HOME="$polluted/data-home" XDG_DATA_DIRS="$polluted/data-dirs")

# The stores do bite: a program that takes the account as it is fails.
python_module=$(find "$BUILD_DIR/python" -maxdepth 2 -name '_trevanqo*.so' -print -quit)
if [ -n "$python_module" ]; then
    check "the polluted account breaks a creation that does not isolate itself" \
        bash -c "! ${polluted_env[*]} PYTHONPATH='$(dirname "$(dirname "$python_module")")' /usr/bin/python3 -c \
                 'import trevanqo; trevanqo.CreateObject(\"Trevanqo.GPS_Reading\")'"
fi

log=$WORK/hermetic-ctest.log
if "${polluted_env[@]}" ctest --test-dir "$BUILD_DIR" -R "$progid_suites" -j "${PACKAGING_JOBS:-2}" --output-on-failure >"$log" 2>&1; then
    pass "the ProgID suites pass in the polluted account ($(grep -Eo '[0-9]+ tests passed' "$log" || grep -Eo 'out of [0-9]+' "$log"))"
else
    fail "the ProgID suites pass in the polluted account"
    grep -E 'Failed|FAILED|Error' "$log" | head -20 | sed 's/^/        /'
fi
check "no test wrote into the polluted stores" diff -r "$polluted/data-dirs/trevanqo" "$polluted/data-dirs/trevanqo.bak"
check "the stale user store is as it was" cmp "$polluted/data-home/trevanqo/registry.ini" "$polluted/home/.local/share/trevanqo/registry.ini"
finish
