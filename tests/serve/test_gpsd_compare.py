"""`trevanqo decode --format gpsd` against `gpsdecode -j`, and `trevanqo
serve` against Debian's gpsd under gpsfake, on receivers of our own
(tools/generate/test_receivers.h), epoch by epoch: mode, lat/lon to 1e-9,
altHAE/altMSL, speed, whether track is there, eph, and the SKY satellites.

Where gpsd's rules differ on purpose, the comparison says so (DIFFERENCES);
everything else must be equal. Each test prints how many epochs it compared
per field, and how many of them differed for a documented reason.
"""

import json
import os
import socket
import subprocess
import time
import unittest

import peers

GENERATE = os.environ.get("TREVANQO_GENERATE_RECEIVERS", "")

# Why our reports and gpsd's differ, by field. The comparison below applies
# exactly these and nothing else.
DIFFERENCES = {
    "first cycle": "gpsd sends no TPV for the first cycle of a stream, while it learns which sentence ends "
                   "a cycle (under gpsfake also while it identifies the device, a cycle or two); we report "
                   "them from the first",
    "errors lag": "gpsd estimates eph/epv/epx/epy when the cycle's position comes, from the DOPs of the cycle "
                  "before (GSA comes after RMC and GGA); ours come from the cycle's own GSA, so our epoch N "
                  "equals gpsd's epoch N+1, and gpsd has none at a first fix",
    "last cycle": "gpsfake ends gpsd's session as its log ends, sometimes before the last cycle's TPV",
    "no-fix time": "gpsd leaves the time out of a TPV without a fix; we give the time the receiver sent, so "
                   "those epochs are matched by their mode alone",
    "geoid model": "with GGA's geoid separation empty, gpsd computes altHAE from a geoid model of its own; "
                   "we leave altHAE out rather than invent it",
    "empty speed": "with RMC's speed empty, gpsd reports 0 (or its own estimate from two positions); we leave "
                   "speed out, as the receiver did",
    "lost RMC": "with a cycle's RMC lost, gpsd leaves its VTG's track out and estimates speed from positions; "
                "we report VTG's speed and track",
    "4.10 system ID": "gpsd 3.22 reads the satellite numbers of a GNGSA with system ID 3 (Galileo) or 4 (BeiDou) "
                      "as GPS numbers, so it marks those satellites unused and its xdop/ydop/tdop/gdop and "
                      "epx/epy follow; we follow the system ID",
    "not compared": "magvar, magtrack, eps, epc, epd: gpsd's own model and two-fix estimates, not in the "
                    "sentences; we leave them out",
}

RECEIVERS = ["ublox-gn.nmea", "ten-hz.nmea", "ubx-mixed.nmea", "stationary.nmea"]


def reports(lines):
    return [json.loads(line) for line in lines if line.startswith("{")]


def by_time(objects, klass="TPV"):
    return {o["time"]: o for o in objects if o["class"] == klass and "time" in o}


def skies_by_time(objects):
    """Each cycle's SKY with the time of its TPV: both send the TPV first;
    gpsd then sends a SKY after each GSV series, the last one whole."""
    out, last = {}, None
    for o in objects:
        if o["class"] == "TPV":
            last = o.get("time")
        elif o["class"] == "SKY" and last:
            out[last] = o
    return out


class Comparison:
    def __init__(self, test, name):
        self.test, self.name = test, name
        self.compared, self.documented = {}, {}

    def count(self, field, documented=None):
        self.compared[field] = self.compared.get(field, 0) + 1
        if documented:
            key = f"{field} ({documented})"
            self.documented[key] = self.documented.get(key, 0) + 1

    def summary(self):
        return f"{self.name}: compared {self.compared}; documented differences {self.documented}"


def compare(test, name, ours, theirs, at_least=20):
    """Asserts our reports against gpsd's; returns the counts."""
    c = Comparison(test, name)
    ours_tpv, theirs_tpv = by_time(ours), by_time(theirs)
    times = sorted(ours_tpv)
    test.assertGreater(len(times), at_least, name)
    # gpsd's first TPV comes a cycle later, and its TPVs without a fix have
    # no time; every other epoch is in both.
    timeless = sum(1 for o in theirs if o["class"] == "TPV" and "time" not in o)
    missing = [t for t in times if t not in theirs_tpv]
    first_theirs = min(theirs_tpv) if theirs_tpv else ""
    for t in missing:
        if t < first_theirs:
            c.count("epoch", "first cycle")
        elif t == times[-1] and name.startswith("serve"):
            c.count("epoch", "last cycle")
        else:
            test.assertEqual(ours_tpv[t]["mode"], 1, f"{name} {t}: an epoch with a fix that gpsd lacks")
            c.count("epoch", "no-fix time")
    test.assertGreaterEqual(timeless, c.documented.get("epoch (no-fix time)", 0), name)
    test.assertEqual(sorted(set(theirs_tpv) - set(ours_tpv)), [], name)
    previous = None
    first_fix = True
    for t in [t for t in times if t in theirs_tpv]:
        a, b = ours_tpv[t], theirs_tpv[t]
        where = f"{name} {t}"
        c.count("epoch")
        test.assertEqual(a["mode"], b["mode"], where)
        c.count("mode")
        for key in ("lat", "lon"):
            test.assertEqual(key in a, key in b, where)
            if key in a:
                test.assertAlmostEqual(a[key], b[key], delta=1e-9, msg=where)
                c.count(key)
        test.assertEqual("altMSL" in a, "altMSL" in b, where)
        if "altMSL" in a:
            test.assertAlmostEqual(a["altMSL"], b["altMSL"], delta=1e-4, msg=where)
            c.count("altMSL")
        if "altHAE" in b and "geoidSep" not in a:
            test.assertNotIn("altHAE", a, where)
            c.count("altHAE", "geoid model")
        elif "altHAE" in a or "altHAE" in b:
            test.assertAlmostEqual(a["altHAE"], b["altHAE"], delta=1e-4, msg=where)
            c.count("altHAE")
        if "speed" in a and "speed" in b and "track" not in b:
            c.count("speed", "lost RMC")
            c.count("track", "lost RMC")
        else:
            if "speed" in b and "speed" not in a:
                c.count("speed", "empty speed")
            else:
                test.assertEqual("speed" in a, "speed" in b, where)
                if "speed" in a:
                    test.assertAlmostEqual(a["speed"], b["speed"], delta=1e-3, msg=where)
                    c.count("speed")
            test.assertEqual("track" in a, "track" in b, where)
            c.count("track")
        if a["mode"] >= 2:
            if first_fix or previous is None:
                c.count("eph", "errors lag")
            elif "eph" in b:
                test.assertAlmostEqual(previous.get("eph", -1), b["eph"], delta=1e-3, msg=where)
                c.count("eph")
            first_fix = False
        else:
            first_fix = True
        previous = a
    # The satellites, cycle by cycle.
    ours_sky, theirs_sky = skies_by_time(ours), skies_by_time(theirs)
    for t in sorted(set(ours_sky) & set(theirs_sky)):
        a, b = ours_sky[t], theirs_sky[t]
        where = f"{name} SKY {t}"

        def satellites(sky, with_used):
            return [(s["PRN"], s["gnssid"], s["svid"], s.get("el"), s.get("az"), s.get("ss", 0.0),
                     s["used"] if with_used(s) else None) for s in sky["satellites"]]
        # gpsd marks Galileo and BeiDou satellites of a 4.10 GNGSA unused.
        system_id = any(s["gnssid"] in (2, 3) and s["used"] for s in a["satellites"])
        with_used = (lambda s: s["gnssid"] not in (2, 3)) if system_id else (lambda s: True)
        test.assertEqual(satellites(a, with_used), satellites(b, with_used), where)
        c.count("SKY satellites", "4.10 system ID" if system_id else None)
        for key in ("hdop", "vdop", "pdop", "nSat"):
            test.assertEqual(a.get(key), b.get(key), where)
        if not system_id:
            for key in ("xdop", "ydop", "tdop", "gdop", "uSat"):
                test.assertAlmostEqual(a.get(key, -1), b.get(key, -1), delta=0.011, msg=where)
    test.assertGreater(c.compared.get("SKY satellites", 0), at_least, name)
    test.assertGreater(c.compared.get("lat", 0), at_least, name)
    print(c.summary())
    return c


class Receivers:
    """The recordings, written once into a folder of the test's own."""

    directory = None

    @classmethod
    def path(cls, name):
        if cls.directory is None:
            cls.directory = peers.temporary_directory()
            subprocess.run([GENERATE, cls.directory.name], check=True)
        return os.path.join(cls.directory.name, name)


class DecodeAgainstGpsdecode(unittest.TestCase):
    def test_each_receiver_epoch_by_epoch(self):
        for name in RECEIVERS:
            with self.subTest(name), open(Receivers.path(name), "rb") as f:
                data = f.read()
                ours = subprocess.run([peers.TOOL, "decode", "--format", "gpsd"], input=data, capture_output=True,
                                      check=True).stdout.decode().splitlines()
                theirs = subprocess.run([peers.program("gpsdecode"), "-j"], input=data, capture_output=True,
                                        check=True).stdout.decode().splitlines()
                compare(self, "decode " + name, reports(ours), reports(theirs))

    def test_lines_are_gpsdecodes_objects(self):
        """The same classes and device name as gpsdecode, one object a line."""
        with open(Receivers.path("ublox-gn.nmea"), "rb") as f:
            data = f.read()
        ours = reports(subprocess.run([peers.TOOL, "decode", "--format", "gpsd"], input=data, capture_output=True,
                                      check=True).stdout.decode().splitlines())
        self.assertEqual({o["class"] for o in ours}, {"TPV", "SKY", "GST"})
        self.assertEqual({o["device"] for o in ours}, {"stdin"})
        gst = [o for o in ours if o["class"] == "GST"]
        self.assertEqual(len(gst), 117)  # one a second once the receiver has a fix
        self.assertEqual(set(gst[0]), {"class", "device", "time", "rms", "major", "minor", "orient", "lat", "lon", "alt"})


def watch(port, count, timeout=60, raw=False, idle=3):
    """Connects, watches JSON (and NMEA with `raw`), and returns the lines
    read until `count` TPVs have come, nothing has come for `idle` seconds
    after the first line, or the time is up."""
    lines, tpvs = [], 0
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        request = '?WATCH={"enable":true,"json":true,"nmea":true};\n' if raw else '?WATCH={"enable":true,"json":true};\n'
        s.sendall(request.encode())
        buffered = b""
        deadline = time.monotonic() + timeout
        while tpvs < count and time.monotonic() < deadline:
            s.settimeout(max(0.1, min(deadline - time.monotonic(), idle if lines else timeout)))
            try:
                chunk = s.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                break
            buffered += chunk
            *complete, buffered = buffered.split(b"\n")
            for line in complete:
                text = line.rstrip(b"\r").decode("utf-8", "replace")
                lines.append(text)
                tpvs += '"class":"TPV"' in text
    return lines


class ServeAgainstGpsd(unittest.TestCase):
    """The same stream through `trevanqo serve --replay` and through gpsd
    under gpsfake; the first 40 cycles of each receiver."""

    def cycles(self, name, count):
        with open(Receivers.path(name), "rb") as f:
            data = f.read()
        # Cut after the GSV or GST that ends cycle `count`.
        marker = data.find(b"RMC,", 0)
        for _ in range(count):
            marker = data.find(b"RMC,", marker + 1)
        cut = data.rfind(b"\r\n", 0, marker) + 2
        return data[:cut]

    def test_serve_and_gpsd_report_the_same_epochs(self):
        for name in ["ublox-gn.nmea", "stationary.nmea", "ubx-mixed.nmea"]:
            with self.subTest(name), peers.temporary_directory() as directory:
                data = self.cycles(name, 40)
                log = os.path.join(directory, name)
                with open(log, "wb") as f:
                    f.write(data)
                with peers.serving(directory, "--replay", log, "--speed", "10", "--settings", "115200,N,8,1") as server:
                    ours = watch(server.port, 40, timeout=30)
                port = peers.free_port()
                fake = subprocess.Popen([peers.program("gpsfake"), "-1", "-q", "-c", "0.01", "-P", str(port), log],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        env=peers.tool_environment(directory))
                try:
                    self.assertTrue(peers.wait_for(lambda: peers.accepts_connections(port), 15), "gpsfake's gpsd did not listen")
                    theirs = watch(port, 40, timeout=60)
                finally:
                    peers.stop(fake)
                ours_objects, theirs_objects = reports(ours), reports(theirs)
                # gpsfake's gpsd spends the first cycles finding the device,
                # more of them the faster gpsfake writes: fewer epochs to compare.
                compare(self, "serve " + name, ours_objects, theirs_objects, at_least=8)

    def test_nmea_watchers_get_only_sentences_that_pass(self):
        """Binary bytes and sentences that fail their checksum never reach an
        NMEA watcher; every RMC behind UBX bytes does."""
        with peers.temporary_directory() as directory:
            log = os.path.join(directory, "ubx.nmea")
            with open(log, "wb") as f:
                f.write(self.cycles("ubx-mixed.nmea", 30))
            with peers.serving(directory, "--replay", log, "--speed", "10", "--settings", "115200,N,8,1") as server:
                lines = watch(server.port, 30, timeout=30, raw=True)
        sentences = [line for line in lines if not line.startswith("{")]
        self.assertTrue(sentences)
        for line in sentences:
            body, _, given = line[1:].partition("*")
            self.assertEqual(given, peers.checksum(body), line)
            self.assertTrue(line.isascii() and line.isprintable(), repr(line))
        self.assertEqual(sum(1 for line in sentences if line.startswith("$GNRMC,")), 30)


if __name__ == "__main__":
    unittest.main()
