"""`trevanqo serve` at its limits, as a user hits them: more clients than
--max-clients, and more than the process's descriptors allow (prlimit
--nofile), and its exits, each with its reason on stderr."""

import json
import os
import signal
import socket
import subprocess
import unittest

import peers


def connect(port, count):
    return [socket.create_connection(("127.0.0.1", port), timeout=5) for _ in range(count)]


def first_line(sock, timeout=5):
    lines = peers.read_lines(sock, 1, timeout)
    return json.loads(lines[0]) if lines else None


class Limits(unittest.TestCase):
    def setUp(self):
        self.dir = peers.temporary_directory()

    def tearDown(self):
        self.dir.cleanup()

    def serve(self, *args, nofile=None):
        return self.start([peers.TOOL, "serve", "--simulate", *args], nofile)

    def serve_replay(self, path):
        return self.start([peers.TOOL, "serve", "--replay", path], None)

    def start(self, argv, nofile):
        """serve as `argv` runs it, under prlimit --nofile when asked."""
        prefix = [peers.program("prlimit"), f"--nofile={nofile}", "--"] if nofile else []
        server = peers.Serve.__new__(peers.Serve)
        server.err_path = os.path.join(self.dir.name, "serve.err")
        server.err = open(server.err_path, "w+")
        server.proc = subprocess.Popen([*prefix, *argv, "--listen", "127.0.0.1:0"],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=server.err,
                                       env=peers.tool_environment(self.dir.name))
        server.port = peers.wait_for(server._listening_port, 10)
        self.addCleanup(server.close)
        return server

    def test_the_default_most_clients_and_one_more(self):
        server = self.serve(nofile=1024)
        clients = connect(server.port, 258)
        try:
            answers = [first_line(c) for c in clients]
            classes = [a["class"] if a else None for a in answers]
            self.assertEqual(classes.count("VERSION"), 256, server.stderr())
            refusals = [a for a in answers if a and a["class"] == "ERROR"]
            self.assertEqual(len(refusals), 2)
            self.assertIn("Too many clients", refusals[0]["message"])
        finally:
            for c in clients:
                c.close()

    def test_out_of_descriptors_it_pauses_says_so_and_takes_clients_again(self):
        # 40 descriptors: serve's own, and room for a few clients; --max-clients
        # lets in more than that, so the descriptors run out first.
        server = self.serve("--max-clients", "500", nofile=40)
        clients = connect(server.port, 60)
        try:
            peers.wait_for(lambda: False, 1.0)
            greeted = [c for c in clients if first_line(c, timeout=0.05)]
            self.assertGreater(len(greeted), 0)
            self.assertLess(len(greeted), 40)
            # It said at the start that its limit would not do.
            self.assertIn("warning: --max-clients 500 needs more descriptors than the limit of 40", server.stderr())
            said = lambda: [line for line in server.stderr().splitlines() if "cannot accept clients" in line]
            self.assertTrue(said(), server.stderr())
            self.assertIn("Too many open files", said()[0])
            # Once a second at most, with a count, not once per attempt.
            before = len(said())
            peers.wait_for(lambda: False, 2.0)
            notices = said()[before:]
            self.assertLessEqual(len(notices), 3, notices)
            self.assertRegex(notices[-1], r"\(\d+ times? since the last notice\)")
            self.assertIsNone(server.proc.poll(), server.stderr())

            # Clients that leave make room: one that waited is greeted.
            waiting = [c for c in clients if c not in greeted]
            for c in greeted:
                c.close()
            self.assertEqual(first_line(waiting[0], timeout=5)["class"], "VERSION", server.stderr())
        finally:
            for c in clients:
                c.close()
        server.proc.send_signal(signal.SIGTERM)
        self.assertEqual(server.wait(timeout=10), 0, server.stderr())
        self.assertIn("stopping at SIGTERM", server.stderr())

    def test_a_soft_descriptor_limit_is_raised_for_the_clients(self):
        server = self.start([peers.program("prlimit"), "--nofile=200:4096", "--", peers.TOOL, "serve", "--simulate",
                             "--max-clients", "1000"], None)
        with open(f"/proc/{server.proc.pid}/limits") as f:
            limits = f.read()
        # The soft limit now has room for 1000 clients and serve's own.
        line = next(l for l in limits.splitlines() if l.startswith("Max open files"))
        self.assertGreaterEqual(int(line.split()[3]), 1000, line)
        self.assertNotIn("warning", server.stderr())

    def test_sigint_exits_zero_saying_so(self):
        server = self.serve()
        with socket.create_connection(("127.0.0.1", server.port), timeout=5) as sock:
            self.assertEqual(first_line(sock)["class"], "VERSION")
            server.proc.send_signal(signal.SIGINT)
            self.assertEqual(server.wait(timeout=10), 0, server.stderr())
        self.assertIn("stopping at SIGINT, with 1 client", server.stderr())

    def test_a_failed_replay_input_exits_one_saying_so(self):
        # The replay opens its input when the first client watches.
        missing = os.path.join(self.dir.name, "missing.nmea")
        server = self.serve_replay(missing)
        with socket.create_connection(("127.0.0.1", server.port), timeout=5) as sock:
            first_line(sock)
            sock.sendall(b'?WATCH={"json":true};')
            self.assertEqual(server.wait(timeout=10), 1, server.stderr())
        self.assertIn("stopping with status 1", server.stderr())

    def test_max_clients_takes_a_whole_number(self):
        for bad in ("0", "-1", "many", ""):
            result = subprocess.run([peers.TOOL, "serve", "--max-clients", bad], capture_output=True, text=True,
                                    timeout=20, env=peers.tool_environment(self.dir.name))
            self.assertEqual(result.returncode, 2, (bad, result.stderr))
            self.assertIn("--max-clients", result.stderr)


if __name__ == "__main__":
    unittest.main()
