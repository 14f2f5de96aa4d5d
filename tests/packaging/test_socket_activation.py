"""`trevanqo serve` started by socket activation, as trevanqo.socket starts
it: systemd-socket-activate listens on 127.0.0.1 and ::1, starts the program
at the first connection and hands it both sockets; the program serves
clients on each without binding a port of its own."""
import json
import os
import signal
import socket
import subprocess
import tempfile
import time
import unittest

TOOL = os.environ["TREVANQO_TOOL"]


def free_port():
    # A port free on both loopback addresses.
    while True:
        with socket.socket(socket.AF_INET) as v4:
            v4.bind(("127.0.0.1", 0))
            port = v4.getsockname()[1]
            try:
                with socket.socket(socket.AF_INET6) as v6:
                    v6.bind(("::1", port))
                    return port
            except OSError:
                continue


def banner(family, address, port, timeout=20):
    deadline = time.monotonic() + timeout
    with socket.socket(family) as client:
        client.settimeout(timeout)
        client.connect((address, port))
        data = b""
        while b"\n" not in data and time.monotonic() < deadline:
            chunk = client.recv(4096)
            if not chunk:
                break
            data += chunk
        return json.loads(data.split(b"\n")[0])


class SocketActivation(unittest.TestCase):
    def test_serves_on_both_sockets_it_was_given(self):
        with tempfile.TemporaryDirectory() as home:
            env = dict(os.environ, HOME=home, XDG_DATA_HOME=home, XDG_DATA_DIRS=os.path.join(home, "none"))
            env.pop("DISPLAY", None)
            port = free_port()
            err_path = os.path.join(home, "serve.err")
            with open(err_path, "w") as err:
                activator = subprocess.Popen(
                    # (It hands the program only the variables named with -E.)
                    ["systemd-socket-activate", "-l", f"127.0.0.1:{port}", "-l", f"[::1]:{port}",
                     "-E", "HOME", "-E", "XDG_DATA_HOME", "-E", "XDG_DATA_DIRS", "-E", "GSETTINGS_SCHEMA_DIR",
                     TOOL, "serve", "--simulate"],
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err, env=env)
            try:
                time.sleep(0.2)  # the activator binds, then waits for a connection
                first = banner(socket.AF_INET, "127.0.0.1", port)
                second = banner(socket.AF_INET6, "::1", port)
                self.assertEqual(first["class"], "VERSION")
                self.assertEqual(second["class"], "VERSION")
            finally:
                activator.send_signal(signal.SIGTERM)
                status = activator.wait(timeout=20)
            with open(err_path) as err:
                notices = err.read()
            self.assertIn("listening on the 2 socket(s) of the service manager, port %d" % port, notices)
            self.assertNotIn("listening on 127.0.0.1:2947", notices)
            self.assertEqual(status, 0, notices)


if __name__ == "__main__":
    unittest.main()
