"""Network ports as the receiver's source, each fed by a peer: gpsfake's
gpsd through gpsd://, gps2udp (from that gpsd) through udp://, and a TCP
server of the test's own through tcp://; `trevanqo monitor` prints the
events the component raises."""

import json
import os
import socket
import subprocess
import threading
import unittest

import peers


def assert_readings(test, events, fixes):
    readings = [e for e in events if e["event"] == "NewReading"]
    test.assertEqual(len(readings), len(events))
    test.assertGreater(len(readings), 0)
    # Readings of consecutive fixes of the drive (a relay may join late).
    first = min(range(len(fixes)), key=lambda i: abs(fixes[i]["lat"] - readings[0]["latitude"]))
    for reading, fix in zip(readings, fixes[first:]):
        test.assertAlmostEqual(reading["latitude"], fix["lat"], delta=1e-5)
        test.assertAlmostEqual(reading["longitude"], fix["lon"], delta=1e-5)
        test.assertAlmostEqual(reading["speed"], 12.5, delta=1e-4)
        test.assertEqual(reading["gmt"], fix["time"][:19] + "Z")


class FakeDaemon:
    """gpsfake running gpsd on the drive through its own pseudo-terminal,
    a line every 50 ms from when the daemon has its device: a client that
    connects later joins the drive part-way."""

    def __init__(self, directory, lines):
        self.port = peers.free_port()
        log = peers.write_drive(directory, lines, "gpsfake.log")
        self.proc = subprocess.Popen([peers.program("gpsfake"), "-1", "-q", "-c", "0.05", "-P", str(self.port), log],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     env=peers.tool_environment(directory))

    def wait_listening(self, timeout=10):
        def probe():
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                return False
        return peers.wait_for(probe, timeout, 0.05)

    def close(self):
        peers.stop(self.proc)


class DaemonSources(unittest.TestCase):
    def setUp(self):
        self.dir = peers.temporary_directory()
        # Whole seconds: a daemon relays at its own pace, and the readings'
        # GMT has whole seconds.
        self.lines, self.fixes = peers.make_drive(300, hz=1)
        self.daemon = FakeDaemon(self.dir.name, self.lines)

    def tearDown(self):
        self.daemon.close()
        self.dir.cleanup()

    def test_gpsd_port_reads_the_daemons_nmea(self):
        # The port follower tries again every 2 s until the daemon listens.
        result, events = peers.monitor_events(self.dir.name, f"gpsd://127.0.0.1:{self.daemon.port}", 8, timeout=40)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(events), 8, result.stderr)
        assert_readings(self, events, self.fixes)

    def test_udp_port_reads_what_gps2udp_sends(self):
        udp_port = peers.free_port(socket.SOCK_DGRAM)
        relay = None
        monitor = subprocess.Popen([peers.TOOL, "monitor", "--no-gui", "--format", "json", "--device",
                                    f"udp://127.0.0.1:{udp_port}", "--count", "5"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, env=peers.tool_environment(self.dir.name))
        try:
            # gps2udp waits long between its attempts to connect.
            self.assertTrue(self.daemon.wait_listening(), "gpsfake's daemon did not listen")
            relay = subprocess.Popen([peers.program("gps2udp"), "-n", "-u", f"127.0.0.1:{udp_port}",
                                      f"127.0.0.1:{self.daemon.port}"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            out, err = monitor.communicate(timeout=40)
        finally:
            if relay:
                relay.terminate()
                relay.wait(timeout=10)
            if monitor.poll() is None:
                monitor.kill()
                monitor.wait()
        self.assertEqual(monitor.returncode, 0, err)
        events = [json.loads(line) for line in out.splitlines()]
        self.assertEqual(len(events), 5, err)
        assert_readings(self, events, self.fixes)


class TcpSource(unittest.TestCase):
    def test_tcp_port_reads_a_servers_stream_and_follows_its_loss(self):
        lines, fixes = peers.make_drive(12, hz=1)
        listener = socket.create_server(("127.0.0.1", 0))
        port = listener.getsockname()[1]
        connections = []

        def serve_twice():
            # The first connection ends after four fixes: a lost connection
            # is a hang-up, and the follower connects again.
            listener.settimeout(20)
            for first, part in ((True, lines[:4]), (False, lines[4:])):
                connection, _ = listener.accept()
                connections.append(connection)
                connection.sendall("".join(line + "\r\n" for line in part).encode())
                if first:
                    connection.close()

        server = threading.Thread(target=serve_twice, daemon=True)
        server.start()
        with peers.temporary_directory() as directory:
            result, events = peers.monitor_events(directory, f"tcp://127.0.0.1:{port}", 10, timeout=40)
        server.join(timeout=5)
        for connection in connections:
            connection.close()
        listener.close()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(events), 10, result.stderr)
        assert_readings(self, events, fixes)
        self.assertEqual(len(connections), 2)
        self.assertIn("closed by the other end", result.stderr)


if __name__ == "__main__":
    unittest.main()
