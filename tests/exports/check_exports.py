#!/usr/bin/python3
"""check_exports.py LIST LIBRARY [--update] [--exactly N]

Compares the dynamic symbols that LIBRARY defines (nm -D --defined-only,
demangled, one name a line, sorted, without duplicates) with the committed
LIST, and fails on any difference, printing what was added and what is
gone. Whatever the list says, it also fails when the library exports a
symbol of the receiver or the platform (trevanqo::receiver::,
trevanqo::platform::) or of the C++ library's templates (std::), and, with
--exactly N, when it does not export exactly N symbols.

--update writes LIST from LIBRARY instead, for a change of the API made on
purpose; the difference then shows in the commit.
"""

import argparse
import re
import subprocess
import sys

# What nm prints before a symbol's own name for the data that belongs to a
# class: "vtable for trevanqo::GPS" is the vtable of trevanqo::GPS.
PREFIXES = re.compile(r"^(vtable for |typeinfo for |typeinfo name for |VTT for |non-virtual thunk to |"
                      r"virtual thunk to |guard variable for |TLS init function for |TLS wrapper function for )+")
INTERNAL = ("trevanqo::receiver::", "trevanqo::platform::", "std::", "__gnu_cxx::")


def exported(library):
    out = subprocess.run(["nm", "-D", "--defined-only", "-C", library], stdout=subprocess.PIPE, text=True, check=True)
    names = set()
    for line in out.stdout.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3:
            names.add(parts[2])
    return sorted(names)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("list")
    parser.add_argument("library")
    parser.add_argument("--update", action="store_true")
    parser.add_argument("--exactly", type=int)
    args = parser.parse_args()

    names = exported(args.library)
    failures = []
    internal = [n for n in names if PREFIXES.sub("", n).startswith(INTERNAL)]
    if internal:
        failures.append("exports internals:\n  " + "\n  ".join(internal))
    if args.exactly is not None and len(names) != args.exactly:
        failures.append(f"exports {len(names)} symbols, not {args.exactly}:\n  " + "\n  ".join(names))

    if args.update:
        with open(args.list, "w") as f:
            f.write("".join(n + "\n" for n in names))
        print(f"wrote {len(names)} symbols into {args.list}")
    else:
        with open(args.list) as f:
            committed = [line.rstrip("\n") for line in f if line.strip()]
        added = sorted(set(names) - set(committed))
        gone = sorted(set(committed) - set(names))
        if added:
            failures.append("exports symbols the list does not name:\n  + " + "\n  + ".join(added))
        if gone:
            failures.append("no longer exports:\n  - " + "\n  - ".join(gone))
        if added or gone:
            failures.append(f"if the change is meant: {sys.argv[0]} {args.list} {args.library} --update")
    for f in failures:
        print(f"{args.library}: {f}", file=sys.stderr)
    if not failures:
        print(f"{args.library}: {len(names)} symbols, as listed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
