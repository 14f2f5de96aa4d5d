# The Python package through pyproject.toml, offline: `python3 -m build
# --no-isolation --wheel` and `pip install --no-build-isolation .` into a
# virtual environment of Debian's python3 (--system-site-packages, for
# python3-gi); then, from another folder and with no registration, import
# it and create both classes.
source "$(dirname "$0")/lib.sh"

jobs=${PACKAGING_JOBS:-2}
src=$WORK/python-src
mkdir -p "$src"
# The tree as a clone has it, without build folders.
if git -C "$SOURCE_DIR" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$SOURCE_DIR" ls-files -z --cached --others --exclude-standard | (cd "$SOURCE_DIR" && xargs -0 cp --parents -t "$src")
else
    (cd "$SOURCE_DIR" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$src"
fi
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
# The tests' build needs no optimisation; the package's own default is Release.
export CMAKE_ARGS="-DCMAKE_BUILD_TYPE=None"

if (cd "$src" && /usr/bin/python3 -m build --no-isolation --wheel --outdir "$WORK/dist" .) >"$WORK/wheel.log" 2>&1; then
    pass "python3 -m build --no-isolation --wheel"
else
    fail "python3 -m build --no-isolation --wheel"; tail -20 "$WORK/wheel.log"; finish
fi
wheel=$(ls "$WORK"/dist/trevanqo-*.whl)
check_output "the wheel is trevanqo-<version>-cp3.. for linux_x86_64" 'trevanqo-0\.2\.[0-9]+-cp3[0-9]+-cp3[0-9]+-linux_x86_64\.whl$' echo "$wheel"
listing=$(/usr/bin/python3 -m zipfile -l "$wheel" | awk '{print $1}')
missing=()
for f in trevanqo/__init__.py trevanqo/libtrevanqo.so trevanqo/libtrevanqo_automation.so.1 trevanqo/registry.ini; do
    grep -qxF "$f" <<<"$listing" || missing+=("$f")
done
grep -q '^trevanqo/_trevanqo\.cpython-.*\.so$' <<<"$listing" || missing+=(trevanqo/_trevanqo)
check "the wheel carries the module, the object layer, the server and its store (missing: ${missing[*]:-none})" test ${#missing[@]} -eq 0
check "the wheel holds each library once" bash -c "! grep -q 'libtrevanqo_automation.so.0' <<<'$listing'"

/usr/bin/python3 -m venv --system-site-packages "$WORK/venv"
if (cd "$src" && "$WORK/venv/bin/pip" install --no-build-isolation --no-index .) >"$WORK/pip.log" 2>&1; then
    pass "pip install --no-build-isolation . into a venv of /usr/bin/python3"
else
    fail "pip install --no-build-isolation ."; tail -20 "$WORK/pip.log"
fi
/usr/bin/python3 -m venv --system-site-packages "$WORK/venv-wheel"
check "pip installs the wheel offline into another venv" "$WORK/venv-wheel/bin/pip" install --no-index "$wheel"

script='import datetime, trevanqo
g = trevanqo.CreateObject("Trevanqo.GPS")
r = trevanqo.CreateObject("Trevanqo.GPS_Reading")
r.GMT = trevanqo.from_datetime(datetime.datetime(2026, 12, 22, 6, 41, 48, tzinfo=datetime.timezone.utc))
print(trevanqo.__version__, r.Id, g.CommPort, trevanqo.to_datetime(r.GMT).isoformat(timespec="seconds"))
print(trevanqo.__file__)'
elsewhere=$WORK/elsewhere
mkdir -p "$elsewhere"
for venv in venv venv-wheel; do
    check_output "$venv: import from another folder, both classes created with no registration" \
        '^0\.2\.[0-9]+ -1 1 2026-12-22T06:41:48\+00:00$' \
        fresh_user XDG_DATA_DIRS="$WORK/none" bash -c "cd '$elsewhere' && '$WORK/$venv/bin/python' -c '$script'"
    check_output "$venv: the module is the venv's, not the source tree's" "^$WORK/$venv/lib/python3[.0-9]*/site-packages/trevanqo/__init__.py\$" \
        fresh_user bash -c "cd '$elsewhere' && '$WORK/$venv/bin/python' -c 'import trevanqo; print(trevanqo.__file__)'"
done
finish
