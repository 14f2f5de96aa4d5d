"""What `trevanqo --help` and `trevanqo COMMAND --help` say: the commands
and each one's options, as the tests of the manual pages and the shell
completion compare them."""
import os
import re
import subprocess

TREVANQO = os.environ["TREVANQO_TOOL"]

# "  -p, --port N                the receiver's port ..." and
# "      --any-talker            decode RMC ..."
OPTION_LINE = re.compile(r"^  (?:-(?P<short>\w), |    )--(?P<long>[\w-]+)(?: (?P<value>\S+))?  ")


def help_text(command=None):
    args = [TREVANQO] + ([command] if command else []) + ["--help"]
    done = subprocess.run(args, capture_output=True, text=True, check=True)
    return done.stdout


def commands():
    """The command names of `trevanqo --help`, in its order."""
    lines = help_text().splitlines()
    start = lines.index("commands:") + 1
    names = []
    for line in lines[start:]:
        if not line.startswith("  "):
            break
        names.append(line.split()[0])
    return names


def options(command=None):
    """{(short or None, long, value name or None)} of the command's --help."""
    found = set()
    for line in help_text(command).splitlines():
        m = OPTION_LINE.match(line)
        if m:
            found.add((m["short"], m["long"], m["value"]))
    return found
