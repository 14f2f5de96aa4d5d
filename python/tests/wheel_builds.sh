#!/usr/bin/env bash
# The package builds with Debian's setuptools alone, whether or not the
# `wheel` package is there: `pip install --no-build-isolation .` into a
# venv of /usr/bin/python3 without wheel (its own setuptools, no system
# packages), and `pip wheel --no-build-isolation` in one that sees
# python3-wheel. Each installation then reports its version through
# importlib.metadata, creates both classes with no registration, and runs
# `python -m trevanqo`.
#   wheel_builds.sh SOURCE_DIR WORK_DIR TREVANQO_TOOL
# WORK_DIR keeps the copy of the tree and the CMake build between runs, so
# that a rerun rebuilds only what changed.
set -euo pipefail
source_dir=$1
work=$2
tool=$3
export TREVANQO_WHEEL_BUILD_DIR=$work/cmake
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_DATA_DIRS=$scratch/no-system-data
export XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache PIP_NO_CACHE_DIR=1 PIP_NO_INDEX=1
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2} CMAKE_ARGS="-DCMAKE_BUILD_TYPE=None"
mkdir -p "$HOME"
failures=0
check() {  # check DESCRIPTION COMMAND...
    local description=$1
    shift
    if "$@" >"$scratch/out" 2>&1; then
        echo "ok: $description"
    else
        echo "FAILED: $description"; tail -20 "$scratch/out"; failures=$((failures + 1))
    fi
}

# The tree as a clone has it: pip builds in place, and the build writes
# build-python/ beside setup.py. The copy keeps the files' times, for the
# kept CMake build to see what changed.
src=$work/src
rm -rf "$src"
mkdir -p "$src"
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
        (cd "$source_dir" && xargs -0 cp --parents --preserve=timestamps -t "$src")
else
    (cd "$source_dir" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$src"
fi

probe='import importlib.metadata, trevanqo
assert importlib.metadata.version("trevanqo") == trevanqo.__version__, trevanqo.__version__
reading = trevanqo.GPS().Current_Reading()
assert type(reading) is trevanqo.GPS_Reading and reading.Id == -1
print(importlib.metadata.version("trevanqo"), trevanqo.__file__)'

/usr/bin/python3 -m venv "$scratch/bare"
check "a venv of /usr/bin/python3 without system packages has no wheel module" \
    bash -c "! '$scratch/bare/bin/python' -c 'import wheel'"
check "pip install --no-build-isolation . without wheel" \
    bash -c "cd '$src' && '$scratch/bare/bin/pip' install --no-build-isolation ."

/usr/bin/python3 -m venv --system-site-packages "$scratch/with-wheel"
check "a venv that sees python3-wheel" "$scratch/with-wheel/bin/python" -c 'import wheel.bdist_wheel'
check "pip wheel --no-build-isolation . with wheel" \
    bash -c "cd '$src' && '$scratch/with-wheel/bin/pip' wheel --no-build-isolation --no-deps -w '$scratch/dist' ."
# --ignore-installed: the system's python3-trevanqo, which this venv sees,
# must not stand in for the wheel.
check "the wheel installs" bash -c "'$scratch/with-wheel/bin/pip' install --ignore-installed --no-deps '$scratch'/dist/trevanqo-*.whl"

mkdir -p "$scratch/elsewhere"
cd "$scratch/elsewhere"
for venv in bare with-wheel; do
    check "$venv: importlib.metadata sees the version, and both classes are created unregistered" \
        bash -c "'$scratch/$venv/bin/python' -c '$probe' | grep -q '$scratch/$venv/lib/python3.*/site-packages/trevanqo/__init__.py'"
    check "$venv: python -m trevanqo runs the monitor" \
        bash -c "TREVANQO_TOOL='$tool' '$scratch/$venv/bin/python' -m trevanqo --help | grep -q 'monitor'"
done
exit $((failures > 0))
