"""gpsd's own clients on `trevanqo serve` replaying a u-blox-like GN
receiver (tools/generate/test_receivers.h): cgps shows the satellites and
the altitude, xgps draws its sky under Xvfb (the screenshot is kept), gpsprof
gathers its fixes, and gpsmon shows the sentences under tmux."""

import os
import re
import shutil
import subprocess
import unittest

import peers
from test_gpsd_compare import Receivers

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ARTIFACTS = os.environ.get("TREVANQO_ARTIFACTS", "")


def serve_ublox(directory):
    return peers.serving(directory, "--replay", Receivers.path("ublox-gn.nmea"), "--speed", "4",
                         "--settings", "115200,N,8,1")


class TmuxScreen:
    def __init__(self, command, width=110, height=40):
        self.tmux = peers.program("tmux")
        self.session = f"trevanqo-sky-{os.getpid()}-{id(self)}"
        subprocess.run([self.tmux, "new-session", "-d", "-s", self.session, "-x", str(width), "-y", str(height),
                        command], check=True, timeout=10)

    def text(self):
        return subprocess.run([self.tmux, "capture-pane", "-p", "-t", self.session], capture_output=True,
                              text=True, timeout=10).stdout

    def close(self):
        subprocess.run([self.tmux, "kill-session", "-t", self.session], timeout=10)


class Cgps(unittest.TestCase):
    def test_shows_the_satellites_and_the_altitude(self):
        with peers.temporary_directory() as directory, serve_ublox(directory) as server:
            screen = TmuxScreen(f"{peers.program('cgps')} -s 127.0.0.1:{server.port}")
            try:
                text = peers.wait_for(lambda: (lambda t: t if "3D FIX" in t and "Seen 21" in t else None)(screen.text()),
                                      30, 0.2)
            finally:
                screen.close()
        self.assertTrue(text, "cgps never showed a three-dimensional fix with 21 satellites")
        self.assertRegex(text, r"Seen 21/Used 20")
        # Each system's satellites with its PRN, and the one without a signal unused.
        for row in (r"GP\s+3\s+3\s+44\.0\s+295\.0\s+\d+\.0\s+Y", r"GL\s+2\s+66\s+38\.0", r"GA\s+5\s+305\s+33\.0",
                    r"BD\s+11\s+411\s+49\.0", r"GP\s+19\s+19\s+9\.0\s+110\.0\s+n/a\s+N"):
            self.assertRegex(text, row)
        altitude = re.search(r"Alt \(HAE, MSL\):\s+([0-9.]+),\s+([0-9.]+) m", text)
        self.assertTrue(altitude, text)
        self.assertAlmostEqual(float(altitude.group(2)) - float(altitude.group(1)), 33.1, delta=1e-3)
        self.assertRegex(text, r"VDOP, EPV\):\s+1\.01")


class Xgps(unittest.TestCase):
    def test_draws_the_sky_under_xvfb(self):
        for program in ("xgps", "import"):
            if not shutil.which(program):
                self.skipTest(f"{program} is not installed")
        with peers.temporary_directory() as directory, serve_ublox(directory) as server:
            shot = os.path.join(directory, "xgps.png")
            script = (f"xgps 127.0.0.1:{server.port} >'{directory}/xgps.log' 2>&1 & pid=$!; sleep 6; "
                      f"import -window root '{shot}'; kill $pid")
            subprocess.run([os.path.join(REPO, "scripts", "with-xvfb"), "sh", "-c", script], check=True, timeout=60,
                           env=peers.tool_environment(directory) | {"HOME": directory})
            if ARTIFACTS:
                shutil.copy(shot, os.path.join(ARTIFACTS, "xgps.png"))
            # The satellite list takes colours: count the distinct ones in
            # the screenshot's histogram, far more than an empty window has.
            colours = subprocess.run(["convert", shot, "-format", "%k", "info:"], capture_output=True, text=True,
                                     check=True, timeout=30).stdout
        self.assertGreater(int(colours), 50, "the screenshot is nearly blank")


class Gpsprof(unittest.TestCase):
    def test_gathers_fixes_for_a_space_plot(self):
        with peers.temporary_directory() as directory, serve_ublox(directory) as server:
            result = subprocess.run([peers.program("gpsprof"), "-f", "space", "-n", "10", f"127.0.0.1:{server.port}"],
                                    capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("gathering 10 samples", result.stderr)
        # Its plot is centred on the fixes: about downtown Raleigh.
        self.assertRegex(result.stdout, r"Meters north from 35\.7\d+N")
        self.assertRegex(result.stdout, r"Meters east from 78\.6\d+W")
        self.assertIn("10 GPS fixes", result.stdout)


class Poll(unittest.TestCase):
    def test_lists_the_last_tpv_sky_and_gst(self):
        import json
        import socket
        with peers.temporary_directory() as directory, serve_ublox(directory) as server:
            with socket.create_connection(("127.0.0.1", server.port), timeout=20) as s:
                s.sendall(b'?WATCH={"enable":true,"json":true};\n')
                stream = s.makefile("rb")
                # Until a GST has come after a fix: all three kinds exist.
                seen = set()
                while not {"TPV", "SKY", "GST"} <= seen:
                    report = json.loads(stream.readline())
                    if report["class"] != "TPV" or report.get("mode", 0) >= 2:
                        seen.add(report["class"])
                s.sendall(b'?WATCH={"enable":false};?POLL;\n')
                poll = None
                while poll is None:
                    report = json.loads(stream.readline())
                    poll = report if report["class"] == "POLL" else None
        self.assertEqual(poll["active"], 1)
        for key, klass in (("tpv", "TPV"), ("sky", "SKY"), ("gst", "GST")):
            self.assertEqual(len(poll[key]), 1, poll)
            self.assertEqual(poll[key][0]["class"], klass)
        self.assertEqual(poll["tpv"][0]["mode"], 3)
        self.assertEqual(poll["sky"][0]["nSat"], 21)


class Gpsmon(unittest.TestCase):
    def test_shows_the_sentences(self):
        with peers.temporary_directory() as directory, serve_ublox(directory) as server:
            screen = TmuxScreen(f"{peers.program('gpsmon')} 127.0.0.1:{server.port}", 120, 40)
            try:
                text = peers.wait_for(lambda: (lambda t: t if "GNRMC" in t else None)(screen.text()), 20, 0.2)
                last = screen.text()
            finally:
                screen.close()
        # gpsmon watches with {"raw":2,"pps":true} and no "enable", which
        # the protocol takes as true.
        self.assertTrue(text, last)


if __name__ == "__main__":
    unittest.main()
