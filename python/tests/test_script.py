"""A script run the way a user runs one: follow_gps.py in its own Python
process, with the component registered in the tests' store."""

import os
import re
import subprocess
import sys

from follow_gps import Home


def test_follow_gps_script(component, reading):
    environment = dict(os.environ, LC_ALL="C.UTF-8")  # the US text forms
    script = os.path.join(os.path.dirname(__file__), "follow_gps.py")
    done = subprocess.run([sys.executable, script], env=environment, capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""

    lines = done.stdout.splitlines()
    assert len(lines) == 3
    new_reading = re.fullmatch(r"NewReading (\S+) (\S+)", lines[0])
    distance = re.fullmatch(r"Distance_To home: (\S+)", lines[1])
    assert new_reading and distance
    latitude, longitude = float(new_reading[1]), float(new_reading[2])

    # The script's Python-side Home gives what a reading at the same place gives.
    here = reading(latitude, longitude)
    assert float(distance[1]) == here.Distance_To(reading(Home.Latitude, Home.Longitude))
    assert lines[2] == (
        "<GPS_READING><ID>-1</ID><GMT>3/23/1994 12:35:19 PM</GMT><LATITUDE>48.1173</LATITUDE>"
        "<LONGITUDE>11.51667</LONGITUDE><SPEED>22.4</SPEED><DIRECTION>84.4</DIRECTION>"
        "<LOCKED>True</LOCKED></GPS_READING>")
