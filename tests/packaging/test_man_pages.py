"""Every command has a manual page, each page lists exactly the options its
command's --help lists (short name, long name, value name), and each page
renders without a warning."""
import os
import re
import shutil
import subprocess

import pytest

import help_text

MAN_DIR = os.environ["TREVANQO_MAN_DIR"]
PAGES = [None] + help_text.commands()


def page_path(command):
    return os.path.join(MAN_DIR, "trevanqo.1" if command is None else f"trevanqo-{command}.1")


def page_lines(command):
    with open(page_path(command), encoding="utf-8") as f:
        return f.read().splitlines()


def section(lines, name):
    start = lines.index(f".Sh {name}") + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith(".Sh ")), len(lines))
    return lines[start:end]


# ".It Fl p , Fl -port Ar N" -> ('p', 'port', 'N'); ".It Fl -gui" -> (None, 'gui', None)
def page_options(command):
    found = set()
    for line in section(page_lines(command), "OPTIONS"):
        if not line.startswith(".It Fl "):
            continue
        short = long = value = None
        words = line.split()[1:]
        for i, word in enumerate(words):
            if word == "Fl":
                flag = words[i + 1]
                if flag.startswith("-"):
                    long = flag[1:]
                else:
                    short = flag
            elif word == "Ar":
                value = words[i + 1]
        found.add((short, long, value))
    return found


@pytest.mark.parametrize("command", PAGES, ids=lambda c: c or "trevanqo")
def test_page_exists_and_names_its_command(command):
    assert os.path.exists(page_path(command)), (
        f"`trevanqo {command or ''}` has no manual page: write {page_path(command)} (mdoc)")
    lines = page_lines(command)
    title = "TREVANQO" if command is None else f"TREVANQO-{command.upper()}"
    assert f".Dt {title} 1" in lines
    synopsis = section(lines, "SYNOPSIS")
    expected = ".Nm" if command is None else f".Nm trevanqo {command}"
    assert synopsis[0] == expected


@pytest.mark.parametrize("command", PAGES, ids=lambda c: c or "trevanqo")
def test_page_lists_the_options_of_help(command):
    in_help = help_text.options(command)
    in_page = page_options(command)
    assert in_page == in_help, (
        f"{page_path(command)} is out of step with `trevanqo {command or ''} --help`:\n"
        f"  missing from the page: {sorted(in_help - in_page, key=str)}\n"
        f"  not in --help: {sorted(in_page - in_help, key=str)}")


def test_main_page_lists_every_command_and_page():
    lines = page_lines(None)
    listed = [line.split()[2] for line in section(lines, "DESCRIPTION") if line.startswith(".It Cm ")]
    assert sorted(listed) == sorted(PAGES[1:])
    see_also = " ".join(section(lines, "SEE ALSO"))
    for command in PAGES[1:]:
        assert f".Xr trevanqo-{command} 1" in see_also


@pytest.mark.parametrize("command", PAGES, ids=lambda c: c or "trevanqo")
def test_page_renders_without_warnings(command):
    lint = subprocess.run(["mandoc", "-T", "lint", "-W", "warning", page_path(command)],
                          capture_output=True, text=True)
    assert lint.returncode == 0 and lint.stdout == "" and lint.stderr == "", lint.stdout + lint.stderr
    if shutil.which("man"):
        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
        shown = subprocess.run(["man", "--warnings", "-l", page_path(command)],
                               capture_output=True, text=True, env=env)
        assert shown.returncode == 0 and shown.stderr == "", shown.stderr
        name_line = "trevanqo" if command is None else f"trevanqo-{command}"
        assert re.search(rf"^\s+{re.escape(name_line)} [—-] ", shown.stdout, re.M)
