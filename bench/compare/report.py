"""Plain-text tables for the bench scripts, and the results file that
keeps a copy of what a script printed (bench/compare/RESULTS.md).

Each script owns one section of the results file, between marker
comments, and rewrites only that section.
"""

import datetime
import os
import platform
import subprocess

import common

RESULTS = os.path.join(common.REPO, "bench", "compare", "RESULTS.md")


def table(headers, rows, indent="   "):
    """Columns right-aligned except the first; every cell already text."""
    widths = [max(len(str(r[i])) for r in [headers, *rows]) for i in range(len(headers))]

    def line(cells):
        out = [str(cells[0]).ljust(widths[0])]
        out += [str(c).rjust(w) for c, w in zip(cells[1:], widths[1:])]
        return (indent + "  ".join(out)).rstrip()

    return [line(headers), indent + "  ".join("-" * w for w in widths), *[line(r) for r in rows]]


def count(n):
    """A whole number with thin groups: 1 680 000."""
    return f"{int(round(n)):,}".replace(",", " ")


def fixed(x, digits):
    return f"{x:.{digits}f}"


def significant(x, digits=3):
    """x to `digits` significant figures, in fixed notation."""
    if x == 0:
        return "0"
    magnitude = len(str(int(abs(x)))) if abs(x) >= 1 else 0
    return fixed(x, max(0, digits - magnitude))


def ratio(x):
    return f"{x:.1f}x"


def machine_load():
    """The 1-minute load average: other work on the machine, when the bench began."""
    return os.getloadavg()[0]


def header(title, command, load):
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    try:
        commit = subprocess.run(["git", "-C", common.REPO, "describe", "--always", "--dirty"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.strip()
    except OSError:
        commit = "unknown"
    cpu = _cpu_model()
    return [title,
            f"{now}, commit {commit or 'unknown'}, {platform.node()}: {os.cpu_count()} CPUs{', ' + cpu if cpu else ''}, "
            f"load average {load:.1f} at the start",
            f"command: {command}"]


def _cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return ""


def write_section(name, command, lines):
    """Puts `lines` (as printed) into the results file's section `name`."""
    begin, end = f"<!-- begin {name} -->", f"<!-- end {name} -->"
    body = [begin, f"`{command}`", "", "```text", *lines, "```", end]
    try:
        with open(RESULTS) as f:
            text = f.read()
    except FileNotFoundError:
        text = ("# Measured figures\n\n"
                "The output of the bench scripts, as they printed it. Each script rewrites its\n"
                "own section when run with --write-results.\n")
    if begin in text and end in text:
        before, rest = text.split(begin, 1)
        after = rest.split(end, 1)[1]
        text = before + "\n".join(body) + after
    else:
        text = text.rstrip("\n") + "\n\n" + "\n".join(body) + "\n"
    with open(RESULTS, "w") as f:
        f.write(text)
    common.note(f"wrote the table into {os.path.relpath(RESULTS, common.REPO)}")
