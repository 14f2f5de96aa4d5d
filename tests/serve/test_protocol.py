"""`trevanqo serve`'s answers to the protocol's commands beside those of
Debian's gpsd, run as a peer on a pseudo-terminal and a loopback port of
the test's own: the same commands, sent the same way (with and without a
line end), get replies of the same classes, the same watch flags and the
same error texts."""

import json
import re
import select
import socket
import subprocess
import time
import unittest

import peers

FIRST_S = 5.0  # every command is answered: its first reply comes within this
QUIET_S = 0.4  # and no more come after this long

# What is sent, {device} standing for the server's own device path.
COMMANDS = [
    b'?VERSION;',                                                     # no line end
    b'?WATCH={"json":true};\n',                                       # enable defaults to true
    b'?WATCH={"enable":true,"pps":true,"timing":true}',               # ends at its brace
    b'?WATCH={"enable":false};\n',
    b'?WATCH;\n',
    b'?WATCH={"enable":true,"json":true,"device":"/dev/nonexistent"};\n',
    b'?WATCH={"json":true,"device":"a;b"};\n',                        # the ';' is the string's
    b'?WATCH={"json":true,"device":"{device}"};\n',
    b'?DEVICE;\n',
    b'?DEVICE={"path":"/dev/nonexistent"};\n',
    b'?DEVICE={"path":"{device}","bps":9600};\n',
    b'?POLL;\n',
    b'?FOO;\n',
]


def replies(sock, command):
    sock.sendall(command)
    data = b""
    deadline = time.monotonic() + FIRST_S
    while True:
        ready, _, _ = select.select([sock], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        chunk = sock.recv(65536)
        if not chunk:
            break
        data += chunk
        deadline = time.monotonic() + QUIET_S
    return [json.loads(line) for line in data.decode("utf-8").split("\r\n") if line]


def session(port, device):
    """Each command's replies, on one connection (the watch carries over)."""
    with socket.create_connection(("127.0.0.1", port), timeout=5) as sock:
        first = peers.read_lines(sock, 1, 5)
        assert first and json.loads(first[0])["class"] == "VERSION", first
        return [replies(sock, c.replace(b"{device}", device.encode())) for c in COMMANDS]


class GpsdTexts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        receiver = peers.Pty()
        port = peers.free_port()
        gpsd = subprocess.Popen([peers.program("gpsd"), "-N", "-n", "-S", str(port), receiver.path],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            if not peers.wait_for(lambda: peers.accepts_connections(port), 10, 0.05):
                raise RuntimeError("gpsd did not listen")
            time.sleep(0.5)  # it opens its device
            cls.theirs = session(port, receiver.path)
        finally:
            peers.stop(gpsd)
            receiver.close()
        with peers.temporary_directory() as directory:
            receiver = peers.Pty()
            try:
                with peers.serving(directory, "--device", receiver.path) as server:
                    cls.ours = session(server.port, receiver.path)
            finally:
                receiver.close()

    def test_each_command_gets_replies_of_the_same_classes(self):
        for command, ours, theirs in zip(COMMANDS, self.ours, self.theirs):
            with self.subTest(command=command):
                self.assertEqual([r["class"] for r in ours], [r["class"] for r in theirs], (ours, theirs))

    def test_watches_answer_with_the_same_flags(self):
        flags = ("enable", "json", "nmea", "raw", "pps", "timing")
        for command, ours, theirs in zip(COMMANDS, self.ours, self.theirs):
            mine = [r for r in ours if r["class"] == "WATCH"]
            peer = [r for r in theirs if r["class"] == "WATCH"]
            for a, b in zip(mine, peer):
                with self.subTest(command=command):
                    self.assertEqual({f: a[f] for f in flags}, {f: b[f] for f in flags})
                    self.assertEqual("device" in a, "device" in b)

    def test_errors_have_the_daemons_texts(self):
        for command, ours, theirs in zip(COMMANDS, self.ours, self.theirs):
            # Each side names its own receiver's pseudo-terminal.
            mine = [re.sub(r"/dev/pts/\d+", "{device}", r["message"]) for r in ours if r["class"] == "ERROR"]
            peer = [re.sub(r"/dev/pts/\d+", "{device}", r["message"]) for r in theirs if r["class"] == "ERROR"]
            with self.subTest(command=command):
                # gpsd echoes an unrecognized command with its line end.
                self.assertEqual(mine, [m.replace("\n", "") for m in peer])

    def test_device_objects_carry_the_daemons_members(self):
        for command, ours, theirs in zip(COMMANDS, self.ours, self.theirs):
            mine = [r for r in ours if r["class"] == "DEVICE"]
            mine += [d for r in ours if r["class"] == "DEVICES" for d in r["devices"]]
            peer = [r for r in theirs if r["class"] == "DEVICE"]
            peer += [d for r in theirs if r["class"] == "DEVICES" for d in r["devices"]]
            for a, b in zip(mine, peer):
                with self.subTest(command=command):
                    self.assertLessEqual(set(b), set(a))
                    self.assertRegex(a["activated"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")


if __name__ == "__main__":
    unittest.main()
