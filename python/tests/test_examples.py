"""The example programs of python/examples run as a user runs them, with
a pseudo-terminal on port 1 as the receiver and Ctrl-C to end them; and
mypy --strict checks them against the package's stubs, which must also
catch a misused member."""

import os
import shutil
import signal
import subprocess
import sys
import textwrap
import time
from pathlib import Path

import pytest

import trevanqo
from follow_gps import with_checksum

EXAMPLES = Path(__file__).resolve().parent.parent / "examples"
PACKAGE_PARENT = Path(trevanqo.__file__).resolve().parent.parent
FIX = with_checksum("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W").encode()


def first_line(program, master, seconds=20):
    """The program's first line of output, sending it a fix every 0.2 s
    as a receiver does, until the program has its port open and answers."""
    fd = program.stdout.fileno()
    os.set_blocking(fd, False)
    data = b""
    deadline = time.monotonic() + seconds
    while b"\n" not in data and time.monotonic() < deadline:
        os.write(master, FIX)
        time.sleep(0.2)
        try:
            data += os.read(fd, 4096)
        except BlockingIOError:
            pass
    return data.decode().split("\n")[0]


@pytest.mark.parametrize(
    "example, expected",
    [
        ("where_am_i.py", "12:35:19 48.11730 11.51667 {} mi from home"),
        ("events_async.py", '{"Id": -1, "Latitude": 48.11730194091797, "Longitude": 11.516667366027832, '
                            '"Speed": 22.399999618530273, "Direction": 84.4000015258789, '
                            '"GMT": "1994-03-23T12:35:19.000Z", "Locked": true}'),
        ("callbacks.py", "fix 48.11730194091797 11.516667366027832 1994-03-23T12:35:19+00:00"),
    ],
)
def test_example_runs_as_written(component, example, expected):
    master, slave = os.openpty()
    env = dict(os.environ, TREVANQO_PORT_1=os.ttyname(slave), PYTHONUNBUFFERED="1")
    program = subprocess.Popen([sys.executable, str(EXAMPLES / example)], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        line = first_line(program, master)
        program.send_signal(signal.SIGINT)
        _, errors = program.communicate(timeout=20)
    finally:
        program.kill()
        os.close(master)
        os.close(slave)
    assert program.returncode == 0, errors.decode()
    if "{}" in expected:  # the distance from Greenwich, in miles
        miles = trevanqo.GPS_Reading()
        miles.Latitude, miles.Longitude = 48.1173, 11.516666
        home = trevanqo.GPS_Reading()
        home.Latitude, home.Longitude = 51.4779, -0.0015
        expected = expected.format(f"{miles.Distance_To(home):.1f}")
    assert line == expected


def mypy(*arguments):
    if not shutil.which("mypy"):
        pytest.skip("mypy is not installed (scripts/install-deps)")
    env = dict(os.environ, MYPYPATH=str(PACKAGE_PARENT))
    return subprocess.run(["mypy", "--strict", "--no-incremental", "--cache-dir", os.devnull, *map(str, arguments)],
                          env=env, capture_output=True, text=True, timeout=300)


def test_the_examples_pass_mypy_strict_against_the_stubs(tmp_path):
    misuse = tmp_path / "misuse.py"
    misuse.write_text(textwrap.dedent("""\
        import trevanqo
        gps = trevanqo.GPS()
        gps.Latitud
        gps.Latitude = 1.0
        name: str = gps.Current_Reading().Distance_To(gps)
        gps.Current_Reading().ETE(gps, aTimeMetric=trevanqo.Distance_CityBlock)
        class Place:
            Latitude = 51.5
            Longitude = -0.1
        gps.Current_Reading().Distance_To(Place())
        gps.Current_Reading().VMG(Place())
        gps.Current_Reading().Equals(gps.Current_Reading())
        gps.Current_Reading().Equals(gps)
        """))
    done = mypy(*sorted(EXAMPLES.glob("*.py")))
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.startswith("Success: no issues found in 3 source files")
    done = mypy(misuse)
    assert [line.split(": error: ")[0] for line in done.stdout.splitlines() if ": error: " in line] == [
        f"{misuse}:{n}" for n in (3, 4, 5, 6, 11)]


def test_python_m_trevanqo_runs_the_monitor(tmp_path):
    tool = os.environ.get("TREVANQO_TOOL")
    if not tool:
        pytest.skip("the trevanqo tool is not built")
    env = dict(os.environ, XDG_DATA_HOME=str(tmp_path))
    done = subprocess.run([sys.executable, "-m", "trevanqo", "--speed", "10000", "--count", "2"],
                          env=env, capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert len(lines) == 2 and all(" NewReading 35.7339 N, 78.7478 W, " in line for line in lines)
    env["TREVANQO_TOOL"] = str(tmp_path / "missing")
    done = subprocess.run([sys.executable, "-m", "trevanqo"], env=env, capture_output=True, text=True, timeout=60)
    assert done.returncode != 0 and "missing" in done.stderr


def test_the_readme_shows_the_tested_program():
    readme = (EXAMPLES.parent.parent / "README.md").read_text(encoding="utf-8")
    section = readme[readme.index("## The Python API"):]
    first_block = section[section.index("```python\n") + len("```python\n"):]
    assert first_block[:first_block.index("```\n")] == (EXAMPLES / "where_am_i.py").read_text(encoding="utf-8")


def test_the_package_itself_passes_mypy_strict():
    # The typed classes return what the late-bound layer gives (Any) under
    # their declared types, so only that one check is off.
    done = mypy("--no-warn-return-any", "-p", "trevanqo")
    assert done.returncode == 0, done.stdout + done.stderr
