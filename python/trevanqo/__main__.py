"""python -m trevanqo: the monitor, as `trevanqo monitor` runs it.

The arguments are the monitor's (python -m trevanqo --help lists them).
The program is the trevanqo installed beside the package's prefix, or the
first on PATH; TREVANQO_TOOL names another.
"""

import os
import shutil
import sys
from pathlib import Path


def find_tool():
    named = os.environ.get("TREVANQO_TOOL")
    if named:
        return named
    # An installation under a prefix: PREFIX/lib/python3/dist-packages/trevanqo
    # beside PREFIX/bin/trevanqo.
    for parent in Path(__file__).resolve().parents:
        candidate = parent / "bin" / "trevanqo"
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return str(candidate)
    return shutil.which("trevanqo")


def main(argv=None):
    args = sys.argv[1:] if argv is None else argv
    tool = find_tool()
    if not tool:
        sys.exit("python -m trevanqo: the trevanqo program is not installed "
                 "(install the trevanqo package, or name it in TREVANQO_TOOL)")
    os.execv(tool, [tool, "monitor", *args])


if __name__ == "__main__":
    main()
