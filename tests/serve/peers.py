"""What the GPS daemon peer tests share: a drive of the tests' own with its
expected fixes, `trevanqo serve` and `trevanqo monitor` run as a user runs
them, and bounded waits. Everything listens on loopback ports the kernel
picks; nothing uses 2947, which the system's own daemon may hold.
"""

import contextlib
import json
import os
import pty
import select
import shutil
import socket
import subprocess
import tempfile
import time

TOOL = os.environ.get("TREVANQO_TOOL", "")
SBIN_PATH = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"
KNOT = 1852.0 / 3600.0


def program(name):
    path = shutil.which(name, path=SBIN_PATH)
    if not path:
        raise RuntimeError(f"{name} not found: scripts/install-deps installs it")
    return path


def checksum(body):
    value = 0
    for c in body.encode("ascii"):
        value ^= c
    return f"{value:02X}"


def sentence(body):
    return f"${body}*{checksum(body)}"


def make_drive(count, hz=10, start_second=12 * 3600, with_gga=False, unlocked=0):
    """A receiver sending `hz` RMC fixes a second, heading north at 12.5
    knots: (its lines, the fixes a client should see). Positions are given
    with four decimals of a minute, as receivers send them. `with_gga`
    adds a GGA after each RMC; the last `unlocked` RMC have status V (no
    fix), and their fixes are None."""
    lines, fixes = [], []
    step_ms = 1000 // hz
    for i in range(count):
        ms = i * step_ms
        seconds = start_second + ms // 1000
        frac = ms % 1000
        hh, mm, ss = seconds // 3600, seconds // 60 % 60, seconds % 60
        lat_minutes = 44.0320 + 0.0012 * i          # 35 deg 44.032' N, moving north
        lon_minutes = 44.8670                       # 78 deg 44.867' W
        locked = i < count - unlocked
        hhmmss = f"{hh:02d}{mm:02d}{ss:02d}.{frac:03d}"
        fields = ["GPRMC", hhmmss, "A" if locked else "V", f"35{lat_minutes:07.4f}", "N",
                  f"078{lon_minutes:07.4f}", "W", "012.5", "003.0", "140624", "009.0", "W"]
        lines.append(sentence(",".join(fields)))
        if with_gga:
            lines.append(sentence(f"GPGGA,{hhmmss},35{lat_minutes:07.4f},N,078{lon_minutes:07.4f},W,1,08,1.0,"
                                  "105.0,M,-33.1,M,,"))
        fixes.append(None if not locked else {
            "time": f"2024-06-14T{hh:02d}:{mm:02d}:{ss:02d}.{frac:03d}Z",
            "lat": 35 + lat_minutes / 60,
            "lon": -(78 + lon_minutes / 60),
            "speed": 12.5 * KNOT,
            "track": 3.0,
        })
    return lines, fixes


def write_drive(directory, lines, name="drive.nmea"):
    path = os.path.join(directory, name)
    with open(path, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))
    return path


def assert_tpv_matches(test, tpv, fix):
    test.assertEqual(tpv["class"], "TPV")
    test.assertEqual(tpv["mode"], 2)
    test.assertEqual(tpv["time"], fix["time"])
    # The component keeps positions as Singles: about 4e-6 degrees apart.
    test.assertAlmostEqual(tpv["lat"], fix["lat"], delta=1e-5)
    test.assertAlmostEqual(tpv["lon"], fix["lon"], delta=1e-5)
    test.assertAlmostEqual(tpv["speed"], fix["speed"], delta=1e-3)
    test.assertAlmostEqual(tpv["track"], fix["track"], delta=1e-3)


def free_port(kind=socket.SOCK_STREAM):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop(proc, timeout=10):
    """Ends a program the test started: SIGTERM, then SIGKILL if it has
    not ended within `timeout` seconds."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def wait_for(condition, timeout, interval=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    return condition()


def accepts_connections(port):
    """Whether something listens on the loopback port (a peer's gpsd)."""
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


def tool_environment(directory):
    env = dict(os.environ)
    # A fresh account: registrations stay in the test's folder, and no store
    # the machine has installed or its user registered is read.
    env["XDG_DATA_HOME"] = directory
    env["XDG_DATA_DIRS"] = os.path.join(directory, "no-system-data")
    env["HOME"] = directory
    # GIO's network code needs GLib's settings schemas, which it looks for there too.
    env["GSETTINGS_SCHEMA_DIR"] = os.environ.get("TREVANQO_GSETTINGS_SCHEMAS", "/usr/share/glib-2.0/schemas")
    env["PATH"] = SBIN_PATH
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


class Serve:
    """`trevanqo serve ARGS --listen 127.0.0.1:0`; the port it took is read
    from its notice on stderr."""

    def __init__(self, directory, *args, listen="127.0.0.1:0"):
        self.err_path = os.path.join(directory, "serve.err")
        self.err = open(self.err_path, "w+")
        self.proc = subprocess.Popen([TOOL, "serve", *args, "--listen", listen], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self.err, env=tool_environment(directory))
        self.port = wait_for(self._listening_port, 10)
        if not self.port:
            self.close()
            raise RuntimeError("serve did not listen: " + self.stderr())

    def _listening_port(self):
        for line in self.stderr().splitlines():
            if "listening on " in line:
                return int(line.rsplit(":", 1)[1])
        if self.proc.poll() is not None:
            raise RuntimeError("serve ended: " + self.stderr())
        return None

    def stderr(self):
        with open(self.err_path) as f:
            return f.read()

    def wait(self, timeout=30):
        return self.proc.wait(timeout=timeout)

    def close(self):
        stop(self.proc, timeout=5)
        self.err.close()


@contextlib.contextmanager
def serving(directory, *args):
    server = Serve(directory, *args)
    try:
        yield server
    finally:
        server.close()


def monitor_events(directory, device, count, timeout=30):
    """`trevanqo monitor --device DEVICE --count COUNT --format json`: its events."""
    result = subprocess.run([TOOL, "monitor", "--no-gui", "--format", "json", "--device", device,
                             "--count", str(count)], capture_output=True, text=True, timeout=timeout,
                            env=tool_environment(directory))
    events = [json.loads(line) for line in result.stdout.splitlines() if line.startswith("{")]
    return result, events


class Pty:
    """A pseudo-terminal whose master the test writes as a receiver would."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        self.path = os.ttyname(self.slave)

    def write(self, text):
        os.write(self.master, text.encode("ascii"))

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def read_lines(sock, count, timeout):
    """Up to `count` lines from a socket, within `timeout` seconds."""
    data = b""
    deadline = time.monotonic() + timeout
    while data.count(b"\n") < count and time.monotonic() < deadline:
        ready, _, _ = select.select([sock], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        chunk = sock.recv(65536)
        if not chunk:
            break
        data += chunk
    return [line for line in data.decode().split("\r\n") if line][:count]


def temporary_directory():
    return tempfile.TemporaryDirectory(prefix="trevanqo-serve-")
