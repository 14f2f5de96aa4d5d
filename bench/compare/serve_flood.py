#!/usr/bin/python3
"""bench/compare/serve_flood.py [--build-dir DIR] [--program PATH] [--connections N] [--seconds S] [--max-clients N]

`trevanqo serve --simulate` (with --max-clients N when given: above the
limit, the descriptors run out first) under the usual limit of 1,024 descriptors
(prlimit --nofile=1024), with 1,100 idle clients connected to it, more
than the limit lets it hold: the CPU it spends in 10 s, how much its log
grew, and whether a client that comes after the flood still gets its
VERSION greeting or the refusal of a full server.

The figure to watch is the CPU: a server that retries accept() on a full
descriptor table spins at one core; one that backs off spends about
nothing. Progress goes to stderr, the figures to stdout.
"""

import argparse
import os
import selectors
import socket
import subprocess
import sys
import tempfile
import shutil

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import common  # noqa: E402
import report  # noqa: E402


def connect_all(port, count):
    """`count` connections, made as fast as the kernel's backlog takes them;
    those it refuses are counted, not retried."""
    socks, refused = [], 0
    for _ in range(count):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        except OSError:
            refused += 1
            s.close()
            continue
        socks.append(s)
    return socks, refused


def greeting(port, timeout=3.0):
    """The first line a new client reads, or '' if none comes in time."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
            data = b""
            while b"\n" not in data:
                chunk = s.recv(4096)
                if not chunk:
                    break
                data += chunk
            return data.split(b"\r\n")[0].decode("utf-8", "replace")
    except OSError as e:
        return f"({e.strerror or e})"


def run(program, connections, seconds, scratch, max_clients=None):
    port = common.free_loopback_port()
    env = dict(os.environ, XDG_DATA_HOME=scratch)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    log_path = os.path.join(scratch, "serve.log")
    log = open(log_path, "wb")
    extra = ["--max-clients", str(max_clients)] if max_clients else []
    proc = subprocess.Popen(["prlimit", "--nofile=1024", program, "serve", "--simulate",
                             "--listen", f"127.0.0.1:{port}", *extra], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                            env=env, preexec_fn=common.die_with_parent)
    log.close()
    socks = []
    try:
        deadline = common.monotonic_ns() + 10 * 10**9
        while common.monotonic_ns() < deadline and b"listening on" not in open(log_path, "rb").read():
            if proc.poll() is not None:
                raise common.BenchError("serve ended at its start: " + open(log_path).read())
            selectors.DefaultSelector().select(0.05)
        socks, refused = connect_all(port, connections)
        selectors.DefaultSelector().select(0.5)
        log_before = os.path.getsize(log_path)
        cpu_before = common.cpu_seconds(proc.pid)
        selectors.DefaultSelector().select(seconds)
        cpu = common.cpu_seconds(proc.pid) - cpu_before
        log_growth = os.path.getsize(log_path) - log_before
        alive = proc.poll() is None
        late = greeting(port)
    finally:
        for s in socks:
            s.close()
        common.end_process(proc)
    return {"cpu": cpu, "log_bytes": log_growth, "alive": alive, "late": late, "refused": refused,
            "status": proc.returncode, "tail": open(log_path, errors="replace").read().splitlines()[-3:]}


def main():
    parser = argparse.ArgumentParser(description="trevanqo serve with more clients than descriptors.")
    parser.add_argument("--build-dir", help="the build folder (default: build/ in the repository)")
    parser.add_argument("--program", help="the trevanqo program to run (default: the build folder's)")
    parser.add_argument("--connections", type=int, default=1100)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--max-clients", type=int, help="serve's --max-clients (above the limit: the descriptors run out)")
    args = parser.parse_args()
    program = args.program or common.program(common.build_dir(args.build_dir), "tools/trevanqo")
    load = report.machine_load()
    scratch = tempfile.mkdtemp(prefix="trevanqo-serve-flood-")
    try:
        common.note(f"{args.connections} idle clients against serve under 1024 descriptors, {args.seconds:g} s")
        r = run(program, args.connections, args.seconds, scratch, args.max_clients)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    limit = f", --max-clients {args.max_clients}" if args.max_clients else ""
    print(f"serve under prlimit --nofile=1024{limit} with {args.connections} idle clients (load average {load:.1f})")
    print(f"   CPU in {args.seconds:g} s: {r['cpu']:.2f} s")
    print(f"   log growth: {r['log_bytes']} bytes")
    print(f"   serve still running: {'yes' if r['alive'] else 'no'}; exit status after SIGTERM: {r['status']}")
    print(f"   a client after the flood reads: {r['late']}")
    if r["refused"]:
        print(f"   connections the kernel refused: {r['refused']}")
    print("   serve's last log lines: " + " | ".join(r["tail"]))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except common.BenchError as e:
        print(f"bench/compare/serve_flood.py: {e}", file=sys.stderr)
        sys.exit(1)
    except KeyboardInterrupt:
        sys.exit(130)
