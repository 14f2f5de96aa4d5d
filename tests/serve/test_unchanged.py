"""What `trevanqo serve` reports to a watching client for the sample drive
and 20 s of a 10 Hz stream, against the committed expectations beside
decode's and the monitor's (tests/cli/expected/). Work on speed must leave
them alone; a change of behaviour made on purpose updates them, by running
this test with TREVANQO_UPDATE_EXPECTED=1 and committing the files.

The pseudo-terminal's name and the time the device was opened differ from
run to run, and the release from version to version; they are written as
/dev/pts/N, ACTIVATED and VERSION.
"""

import os
import re
import socket
import time
import unittest

import peers

EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli", "expected")
SAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples")
QUIET_S = 2.0  # a replay's end: no report for this long


def watched_reports(directory, replay, *options):
    """Every line serve sends a JSON watcher, from its greeting to the
    replay's end."""
    with peers.serving(directory, "--replay", replay, *options) as server:
        with socket.create_connection(("127.0.0.1", server.port), timeout=10) as sock:
            sock.sendall(b'?WATCH={"enable":true,"json":true}\n')
            data = b""
            deadline = time.monotonic() + 60
            sock.settimeout(QUIET_S)
            while time.monotonic() < deadline:
                try:
                    chunk = sock.recv(65536)
                except socket.timeout:
                    break
                if not chunk:
                    break
                data += chunk
    text = data.decode()
    text = re.sub(r"/dev/pts/[0-9]+", "/dev/pts/N", text)
    text = re.sub(r'"(release|rev)":"[^"]*"', r'"\1":"VERSION"', text)
    return re.sub(r'"activated":"[^"]*"', '"activated":"ACTIVATED"', text)


class UnchangedReports(unittest.TestCase):
    ROWS = [
        ("serve-ten-hz.txt", os.path.join(EXPECTED, "ten-hz-20s.nmea"), "--speed", "100"),
        ("serve-raleigh.txt", os.path.join(SAMPLES, "drive-raleigh.nmea"), "--speed", "1000", "--max-gap", "0"),
    ]

    def test_the_sample_drive_and_the_ten_hz_stream(self):
        update = "TREVANQO_UPDATE_EXPECTED" in os.environ
        for expected_name, replay, *options in self.ROWS:
            with self.subTest(expected_name), peers.temporary_directory() as directory:
                got = watched_reports(directory, replay, *options)
                path = os.path.join(EXPECTED, expected_name)
                if update:
                    with open(path, "w", newline="") as f:
                        f.write(got)
                    continue
                with open(path, newline="") as f:
                    expected = f.read()
                self.assertGreater(len(expected), 0, f"{path} is empty")
                if got != expected:
                    g, e = got.split("\n"), expected.split("\n")
                    first = next((i for i, (a, b) in enumerate(zip(g, e)) if a != b), min(len(g), len(e)))
                    self.fail(f"{expected_name} differs from line {first + 1}:\n"
                              f"  expected: {e[first] if first < len(e) else '(end)'}\n"
                              f"  got:      {g[first] if first < len(g) else '(end)'}")


if __name__ == "__main__":
    unittest.main()
