#!/usr/bin/env python3
"""Element-by-element differences between two runs' XML lines.

Reads two files of lines "KIND N <GPS_READING>...</GPS_READING>" (the Linux
build's and a Windows script engine's) and prints, once each and sorted,
every element whose text differs: "ELEMENT: Linux TEXT, Windows TEXT".
A line present in one file only is printed as such.
"""
import re
import sys

ELEMENT = re.compile(r"<(\w+)>([^<]*)</\1>")


def lines_of(path):
    with open(path, encoding="utf-8") as f:
        return {" ".join(l.split(" ", 2)[:2]): l.split(" ", 2)[2] for l in f.read().splitlines() if l.strip()}


def main():
    linux, windows = lines_of(sys.argv[1]), lines_of(sys.argv[2])
    found = set()
    for key in sorted(set(linux) | set(windows)):
        if key not in linux or key not in windows:
            found.add(f"{key}: only in {'Linux' if key in linux else 'Windows'}")
            continue
        ours, theirs = ELEMENT.findall(linux[key]), ELEMENT.findall(windows[key])
        if [n for n, _ in ours] != [n for n, _ in theirs]:
            found.add(f"{key}: the elements differ")
            continue
        for (name, a), (_, b) in zip(ours, theirs):
            if a != b:
                found.add(f"{name}: Linux {a}, Windows {b}")
    for line in sorted(found):
        print(line)


if __name__ == "__main__":
    main()
