"""python -m trevanqo: the monitor, as `trevanqo monitor` runs it.

The arguments are the monitor's (python -m trevanqo --help lists them);
with none, it replays the sample drive. The program is the one installed
under the package's own prefix (PREFIX/bin/trevanqo beside
PREFIX/lib/python3/dist-packages/trevanqo), the build tree's beside
build/python/trevanqo, or the first on PATH; TREVANQO_TOOL names another.
"""

import os
import shutil
import sys
from pathlib import Path
from typing import Optional, Sequence


def find_tool() -> Optional[str]:
    named = os.environ.get("TREVANQO_TOOL")
    if named:
        return named
    package = Path(__file__).resolve().parent
    candidates = [package.parents[3] / "bin" / "trevanqo"]  # PREFIX/lib/python3*/*-packages/trevanqo
    if (package.parents[1] / "CMakeCache.txt").exists():
        candidates.append(package.parents[1] / "tools" / "trevanqo")  # BUILD/python/trevanqo
    for candidate in candidates:
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return str(candidate)
    return shutil.which("trevanqo")


def main(argv: Optional[Sequence[str]] = None) -> None:
    args = sys.argv[1:] if argv is None else argv
    tool = find_tool()
    if not tool:
        sys.exit("python -m trevanqo: the trevanqo program is not installed; install the trevanqo "
                 "package, or name the program in TREVANQO_TOOL")
    try:
        os.execv(tool, [tool, "monitor", *args])
    except OSError as error:
        sys.exit(f"python -m trevanqo: cannot run {tool}: {error.strerror}")


if __name__ == "__main__":
    main()
