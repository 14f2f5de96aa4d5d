"""The bash completion script, run in bash: it offers the commands and each
command's options as --help lists them, the values of the options that
have a list of them, and leaves other option values and operands to
file-name completion."""
import os
import subprocess

import pytest

import help_text

INSTALLED_SCRIPT = os.environ["TREVANQO_COMPLETION"]


def script():
    done = subprocess.run([help_text.TREVANQO, "completion", "bash"], capture_output=True, text=True, check=True)
    return done.stdout


def complete(*words):
    """COMPREPLY for the command line `words`, the last word being completed."""
    program = script() + (
        'COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _trevanqo; printf "%s\\n" "${COMPREPLY[@]}"\n')
    done = subprocess.run(["bash", "--norc", "--noprofile", "-c", program, "bash", *words],
                          capture_output=True, text=True, check=True)
    return [w for w in done.stdout.splitlines() if w]


def long_options(command=None):
    return {"--" + long for _, long, _ in help_text.options(command)}


def test_the_build_installs_the_script_the_program_writes():
    with open(INSTALLED_SCRIPT, encoding="utf-8") as f:
        assert f.read() == script()


def test_bash_binds_it_with_file_names_as_the_fallback():
    done = subprocess.run(["bash", "--norc", "-c", script() + "complete -p trevanqo"],
                          capture_output=True, text=True, check=True)
    assert done.stdout.strip() == "complete -o default -F _trevanqo trevanqo"


def test_first_word_is_a_command_or_a_program_option():
    offered = set(complete("trevanqo", ""))
    assert set(help_text.commands()) <= offered
    assert {"--version", "--help"} <= offered


@pytest.mark.parametrize("command", help_text.commands())
def test_each_command_offers_exactly_its_options(command):
    assert {w for w in complete("trevanqo", command, "--")} == long_options(command)


@pytest.mark.parametrize("words, expected", [
    (("trevanqo", "mon"), ["monitor"]),
    (("trevanqo", "monitor", "--re"), ["--replay"]),
    (("trevanqo", "monitor", "--replay", "drive.nmea", "--sp"), ["--speed"]),
    (("trevanqo", "decode", "--format", "xml", "--any"), ["--any-talker"]),
    (("trevanqo", "nav", "-m", "2", "--t"), ["--time"]),
    (("trevanqo", "--version", "nav", "--m"), ["--metric"]),
])
def test_a_prefix_completes_to_its_one_match(words, expected):
    assert complete(*words) == expected


@pytest.mark.parametrize("words, expected", [
    (("trevanqo", "decode", "--format", ""), ["json", "xml", "gpsd", "gpx"]),
    (("trevanqo", "decode", "-f", "gp"), ["gpsd", "gpx"]),
    (("trevanqo", "decode", "-f", "gpx"), ["gpx"]),
    (("trevanqo", "monitor", "--format", ""), ["text", "json", "xml"]),
    (("trevanqo", "nav", "0,0", "--metric", "n"), ["naive-euclidean", "naive-city-block"]),
    (("trevanqo", "nav", "-t", "analytic-"), ["analytic-max", "analytic-avg"]),
    (("trevanqo", "monitor", "--settings", "96"), ["9600,N,8,1"]),
    (("trevanqo", "serve", "-s", "4800,E"), ["4800,E,7,1"]),
])
def test_option_values_complete_from_their_list(words, expected):
    assert complete(*words) == expected


@pytest.mark.parametrize("words", [
    ("trevanqo", "monitor", "--replay", ""),   # a file
    ("trevanqo", "monitor", "-d", "/dev/tt"),  # a device
    ("trevanqo", "decode", ""),               # the input file
    ("trevanqo", "nosuchcommand", "--"),
])
def test_values_and_operands_are_left_to_file_names(words):
    assert complete(*words) == []
