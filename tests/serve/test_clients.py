"""`trevanqo serve` against the GPS daemon's own clients, as Debian ships
them: gpspipe, the Python gps module, gpxlogger and cgps; and its protocol
version against the one Debian's gpsd announces."""

import json
import os
import re
import socket
import subprocess
import sys
import time
import unittest
import xml.etree.ElementTree as ElementTree

import peers


class GpsPipe(unittest.TestCase):
    def setUp(self):
        self.dir = peers.temporary_directory()
        self.lines, self.fixes = peers.make_drive(40)
        self.drive = peers.write_drive(self.dir.name, self.lines)

    def tearDown(self):
        self.dir.cleanup()

    def test_json_reports_carry_the_drive(self):
        with peers.serving(self.dir.name, "--replay", self.drive, "--speed", "5") as server:
            out = subprocess.run([peers.program("gpspipe"), "-w", "-n", "12", f"127.0.0.1:{server.port}"],
                                 capture_output=True, text=True, timeout=30).stdout
        reports = [json.loads(line) for line in out.splitlines()]
        self.assertEqual([r["class"] for r in reports[:3]], ["VERSION", "DEVICES", "WATCH"])
        tpvs = [r for r in reports if r["class"] == "TPV"]
        self.assertEqual(len(tpvs), 9)
        for tpv, fix in zip(tpvs, self.fixes):
            peers.assert_tpv_matches(self, tpv, fix)
        # Ten fixes a second, ten times a second: the fraction is kept.
        self.assertEqual(len({t["time"] for t in tpvs}), 9)
        self.assertEqual(reports[1]["devices"][0]["path"], tpvs[0]["device"])

    def test_raw_gets_every_sentence(self):
        lines, _ = peers.make_drive(20, with_gga=True)
        drive = peers.write_drive(self.dir.name, lines, "with-gga.nmea")
        with peers.serving(self.dir.name, "--replay", drive, "--speed", "5") as server:
            out = subprocess.run([peers.program("gpspipe"), "-r", "-n", "13", f"127.0.0.1:{server.port}"],
                                 capture_output=True, text=True, timeout=30).stdout
        sentences = [line for line in out.splitlines() if line.startswith("$")]
        self.assertEqual(len(sentences), 10, out)
        self.assertEqual(sentences, lines[:10])  # the GGA lines too, not only what was decoded

    def test_each_report_follows_its_sentence(self):
        lines, _ = peers.make_drive(10, unlocked=3)
        drive = peers.write_drive(self.dir.name, lines, "ordered.nmea")
        with peers.serving(self.dir.name, "--replay", drive, "--speed", "5") as server:
            out = subprocess.run([peers.program("gpspipe"), "-w", "-r", "-n", "23", f"127.0.0.1:{server.port}"],
                                 capture_output=True, text=True, timeout=30).stdout
        seen = [line for line in out.splitlines() if line.startswith("$") or '"TPV"' in line]
        self.assertEqual(len(seen), 20, out)
        # A cycle's report follows the sentence that ends it. The first
        # cycle is known to be over only when the second one's time comes:
        # both of their reports follow the second RMC.
        self.assertEqual([line.startswith("$") for line in seen[:4]], [True, True, False, False], out)
        pairs = [(seen[0], seen[2]), (seen[1], seen[3])] + list(zip(seen[4::2], seen[5::2]))
        for rmc, report in pairs:
            self.assertTrue(rmc.startswith("$GPRMC,"), (rmc, report))
            tpv = json.loads(report)
            if rmc.split(",")[2] == "V":
                self.assertEqual(tpv["mode"], 1, (rmc, report))
                continue
            # hhmmss.ss of the sentence is the report's time of day
            when = tpv["time"]
            self.assertEqual(rmc.split(",")[1][:9], when[11:13] + when[14:16] + when[17:22], (rmc, report))
        self.assertEqual(sum(1 for line in seen if '"mode":1' in line), 3)

    def test_unlocked_is_a_report_without_a_fix(self):
        lines, fixes = peers.make_drive(8, unlocked=3)
        drive = peers.write_drive(self.dir.name, lines, "unlocked.nmea")
        with peers.serving(self.dir.name, "--replay", drive, "--speed", "5") as server:
            out = subprocess.run([peers.program("gpspipe"), "-w", "-n", "11", f"127.0.0.1:{server.port}"],
                                 capture_output=True, text=True, timeout=30).stdout
        tpvs = [json.loads(line) for line in out.splitlines() if '"TPV"' in line]
        self.assertEqual(len(tpvs), 8, out)
        for tpv, fix in zip(tpvs[:5], fixes):
            peers.assert_tpv_matches(self, tpv, fix)
        for tpv in tpvs[5:]:
            self.assertEqual(tpv["mode"], 1)
            self.assertNotIn("lat", tpv)


    def test_devices_give_the_receivers_cycle(self):
        # The cycle is learned from the fixes: 1.00 s at 1 Hz, 0.10 s at 10 Hz.
        for hz, cycle in ((1, 1.0), (10, 0.1)):
            with self.subTest(hz=hz):
                lines, _ = peers.make_drive(12, hz=hz)
                drive = peers.write_drive(self.dir.name, lines, f"cycle-{hz}.nmea")
                with peers.serving(self.dir.name, "--replay", drive, "--speed", "5") as server, \
                        socket.create_connection(("127.0.0.1", server.port), timeout=10) as client:
                    client.sendall(b'?WATCH={"enable":true,"json":true};\n')
                    seen = peers.read_lines(client, 9, 30)  # VERSION, DEVICES, WATCH, 6 TPV
                    self.assertEqual(sum('"TPV"' in line for line in seen), 6, seen)
                    client.sendall(b"?DEVICES;\n")
                    devices = [json.loads(line) for line in peers.read_lines(client, 10, 10)
                               if '"DEVICES"' in line]
                self.assertTrue(devices, seen)
                self.assertAlmostEqual(devices[0]["devices"][0]["cycle"], cycle)


class PythonClient(unittest.TestCase):
    """The gps module's own session: gps.gps(...) and stream(WATCH_ENABLE),
    run by the system's Python, where python3-gps lives."""

    SCRIPT = r"""
import json, sys
import gps
session = gps.gps(host="127.0.0.1", port=int(sys.argv[1]))
session.stream(gps.WATCH_ENABLE)
seen = []
for _ in range(200):
    report = session.next()
    if report["class"] == "VERSION":
        seen.append({"class": "VERSION", "proto_major": report["proto_major"], "proto_minor": report["proto_minor"]})
    if report["class"] == "TPV":
        seen.append({k: report[k] for k in ("class", "mode", "time", "lat", "lon", "speed", "track")})
        if sum(1 for s in seen if s["class"] == "TPV") == 8:
            break
print(json.dumps(seen))
"""

    def test_stream_reads_tpv_reports(self):
        lines, fixes = peers.make_drive(30)
        with peers.temporary_directory() as directory:
            drive = peers.write_drive(directory, lines)
            with peers.serving(directory, "--replay", drive, "--speed", "5") as server:
                result = subprocess.run(["/usr/bin/python3", "-c", self.SCRIPT, str(server.port)],
                                        capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        seen = json.loads(result.stdout)
        tpvs = [s for s in seen if s["class"] == "TPV"]
        self.assertEqual(len(tpvs), 8)
        for tpv, fix in zip(tpvs, fixes):
            peers.assert_tpv_matches(self, tpv, fix)


class GpxLogger(unittest.TestCase):
    def test_track_points_are_the_drive(self):
        lines, fixes = peers.make_drive(30)
        with peers.temporary_directory() as directory:
            drive = peers.write_drive(directory, lines)
            gpx = os.path.join(directory, "track.gpx")
            with peers.serving(directory, "--replay", drive, "--speed", "5") as server:
                logger = subprocess.Popen([peers.program("gpxlogger"), "-f", gpx, f"127.0.0.1:{server.port}"],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    ended = peers.wait_for(lambda: "the replay ended" in server.stderr(), 30, 0.05)
                    self.assertTrue(ended, server.stderr())
                finally:
                    # The track is closed and written out when the logger ends.
                    if logger.poll() is None:
                        logger.send_signal(2)
                    logger.wait(timeout=10)
                # A daemon outlives its drive: a client that comes after the
                # end is greeted and polls the drive's last fix.
                with socket.create_connection(("127.0.0.1", server.port), timeout=5) as sock:
                    self.assertEqual(json.loads(peers.read_lines(sock, 1, 5)[0])["class"], "VERSION")
                    sock.sendall(b"?POLL;\n")
                    poll = json.loads(peers.read_lines(sock, 1, 5)[0])
                peers.assert_tpv_matches(self, poll["tpv"][0], fixes[-1])
                server.proc.terminate()
                self.assertEqual(server.wait(timeout=10), 0, server.stderr())
            points = [(float(p.get("lat")), float(p.get("lon")), p.findtext("{*}time"))
                      for p in ElementTree.parse(gpx).getroot().iter("{http://www.topografix.com/GPX/1/1}trkpt")]
        self.assertGreaterEqual(len(points), len(fixes) - 2)
        for lat, lon, when in points:
            # Each point is a fix of the drive, at that fix's second.
            candidates = [f for f in fixes if f["time"][:19] == when[:19]]
            self.assertTrue(candidates, when)
            self.assertTrue(any(abs(lat - f["lat"]) < 1e-5 and abs(lon - f["lon"]) < 1e-5 for f in candidates),
                            (lat, lon, when))


class Cgps(unittest.TestCase):
    def test_shows_the_position_in_a_terminal(self):
        lines, fixes = peers.make_drive(200)  # twenty seconds at ten a second
        session = f"trevanqo-cgps-{os.getpid()}"
        tmux = peers.program("tmux")
        with peers.temporary_directory() as directory:
            drive = peers.write_drive(directory, lines)
            with peers.serving(directory, "--replay", drive) as server:
                subprocess.run([tmux, "new-session", "-d", "-s", session, "-x", "100", "-y", "30",
                                f"{peers.program('cgps')} -s 127.0.0.1:{server.port}"], check=True, timeout=10)
                try:
                    screen = peers.wait_for(lambda: self.capture_with_position(tmux, session), 15, 0.2)
                finally:
                    subprocess.run([tmux, "kill-session", "-t", session], timeout=10)
        self.assertTrue(screen, "cgps never showed a latitude")
        lat, lon = screen
        self.assertTrue(any(abs(lat - f["lat"]) < 1e-5 for f in fixes), lat)
        self.assertAlmostEqual(lon, fixes[0]["lon"], delta=1e-5)

    @staticmethod
    def capture_with_position(tmux, session):
        screen = subprocess.run([tmux, "capture-pane", "-p", "-t", session], capture_output=True, text=True,
                                timeout=10).stdout
        lat = re.search(r"Latitude\s*:?\s*([0-9.]+)\s*([NS])", screen)
        lon = re.search(r"Longitude\s*:?\s*([0-9.]+)\s*([EW])", screen)
        if not lat or not lon:
            return None
        sign = lambda value, hemisphere: -float(value) if hemisphere in "SW" else float(value)
        return sign(*lat.groups()), sign(*lon.groups())


class Listening(unittest.TestCase):
    def test_a_taken_port_ends_serve_naming_the_port_and_the_fix(self):
        with socket.create_server(("127.0.0.1", 0)) as taken, peers.temporary_directory() as directory:
            port = taken.getsockname()[1]
            result = subprocess.run([peers.TOOL, "serve", "--simulate", "--listen", f"127.0.0.1:{port}"],
                                    capture_output=True, text=True, timeout=20, env=peers.tool_environment(directory))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(f"port {port} on 127.0.0.1 is taken", result.stderr)
        self.assertIn("--listen 127.0.0.1:", result.stderr)

    def test_ipv6_loopback(self):
        with peers.temporary_directory() as directory:
            server = peers.Serve(directory, "--simulate", listen="[::1]:0")
            try:
                with socket.create_connection(("::1", server.port), timeout=5) as sock:
                    self.assertEqual(json.loads(peers.read_lines(sock, 1, 5)[0])["class"], "VERSION")
                self.assertNotIn("warning", server.stderr())
            finally:
                server.close()

    def test_a_listen_address_must_be_numeric(self):
        with peers.temporary_directory() as directory:
            result = subprocess.run([peers.TOOL, "serve", "--listen", "localhost:2947"], capture_output=True,
                                    text=True, timeout=20, env=peers.tool_environment(directory))
        self.assertEqual(result.returncode, 2)
        self.assertIn("--listen localhost:2947", result.stderr)


class ProtocolVersion(unittest.TestCase):
    """The version serve announces is the one Debian's gpsd announces, read
    from a gpsd of the test's own on a pseudo-terminal."""

    def test_same_protocol_as_debians_gpsd(self):
        receiver = peers.Pty()
        port = peers.free_port()
        gpsd = subprocess.Popen([peers.program("gpsd"), "-N", "-n", "-S", str(port), receiver.path],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            connect = lambda: socket.create_connection(("127.0.0.1", port), timeout=5)
            sock = peers.wait_for(lambda: self.try_connect(connect), 10, 0.05)
            self.assertIsNotNone(sock, "gpsd did not listen")
            with sock:
                theirs = json.loads(peers.read_lines(sock, 1, 5)[0])
        finally:
            gpsd.terminate()
            gpsd.wait(timeout=10)
            receiver.close()
        with peers.temporary_directory() as directory, peers.serving(directory, "--simulate") as server:
            with socket.create_connection(("127.0.0.1", server.port), timeout=5) as sock:
                ours = json.loads(peers.read_lines(sock, 1, 5)[0])
        self.assertEqual(theirs["class"], "VERSION")
        self.assertEqual((ours["proto_major"], ours["proto_minor"]), (theirs["proto_major"], theirs["proto_minor"]))
        self.assertRegex(ours["release"], r"^\d+\.\d+\.\d+$")

    @staticmethod
    def try_connect(connect):
        try:
            return connect()
        except OSError:
            return None


if __name__ == "__main__":
    unittest.main()
