#!/usr/bin/python3
"""check_exports.py LIST LIBRARY [--update] [--exactly N]

Compares the dynamic symbols that LIBRARY defines (nm -D --defined-only,
demangled, one name a line, sorted, without duplicates) with the committed
LIST, and fails on any difference, printing what was added and what is
gone (weak ones: see WEAK below). Whatever the list says, it also fails when the library exports a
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


# Weak definitions (nm's V, v, W, w, u) are the compiler's vague linkage:
# the vtable and type information of a class without a key function, a
# constant static member. A library may emit more of them at a lower
# optimisation level (the vtable of an interface that -O2 folds away), so
# the list marks them " (weak)": each one listed must be there, and others
# may be, as long as they are no internals. Strong ones, defined by the
# library's own code, must match the list exactly.
WEAK = set("VvWwu")
MARK = " (weak)"


def exported(library):
    """{name: True when weak}, of what the library defines, demangled."""
    out = subprocess.run(["nm", "-D", "--defined-only", "-C", library], stdout=subprocess.PIPE, text=True, check=True)
    names = {}
    for line in out.stdout.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3:
            names[parts[2]] = names.get(parts[2], True) and parts[1] in WEAK
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("list")
    parser.add_argument("library")
    parser.add_argument("--update", action="store_true")
    parser.add_argument("--exactly", type=int)
    args = parser.parse_args()

    names = exported(args.library)
    failures = []
    internal = sorted(n for n in names if PREFIXES.sub("", n).startswith(INTERNAL))
    if internal:
        failures.append("exports internals:\n  " + "\n  ".join(internal))
    if args.exactly is not None and len(names) != args.exactly:
        failures.append(f"exports {len(names)} symbols, not {args.exactly}:\n  " + "\n  ".join(sorted(names)))

    if args.update:
        with open(args.list, "w") as f:
            f.write("".join(n + (MARK if weak else "") + "\n" for n, weak in sorted(names.items())))
        print(f"wrote {len(names)} symbols into {args.list}")
    else:
        with open(args.list) as f:
            listed = [line.rstrip("\n") for line in f if line.strip()]
        strong = {n for n in listed if not n.endswith(MARK)}
        weak = {n[: -len(MARK)] for n in listed if n.endswith(MARK)}
        added = sorted(n for n, w in names.items() if not w and n not in strong and n not in weak)
        gone = sorted(n for n in strong | weak if n not in names)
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
