#!/usr/bin/python3
"""bench/compare/serve_flood.py [--build-dir DIR] [--program PATH] [--connections N] [--seconds S]
                               [--max-clients N ...] [--write-results]

`trevanqo serve --simulate` under the usual limit of 1,024 descriptors
(prlimit --nofile=1024), with 1,100 idle clients connected to it at once:
the CPU it spends in the 10 s after, how much its log grows, and what a
client that comes after the flood reads (VERSION, or the ERROR of a full
server). It runs twice: with the default --max-clients (256), so the
limit on clients is what stops the flood, and with --max-clients 5000,
above the descriptors, so that they run out first.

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


def describe(r, connections, seconds, max_clients):
    limit = f"--max-clients {max_clients}" if max_clients else "default --max-clients (256)"
    lines = [f"   {limit}: CPU in {seconds:g} s {r['cpu']:.2f} s; log +{r['log_bytes']} bytes; "
             f"{'still serving' if r['alive'] else 'ended'}; exit status at SIGTERM {r['status']}",
             f"      a client after the flood reads: {r['late']}"]
    if r["refused"]:
        lines.append(f"      connections the kernel refused: {r['refused']}")
    lines.append("      last log lines: " + " | ".join(r["tail"][-2:]))
    return lines


def main():
    parser = argparse.ArgumentParser(description="trevanqo serve with more clients than descriptors.")
    parser.add_argument("--build-dir", help="the build folder (default: build/ in the repository)")
    parser.add_argument("--program", help="the trevanqo program to run (default: the build folder's)")
    parser.add_argument("--connections", type=int, default=1100)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--max-clients", type=int, action="append",
                        help="serve's --max-clients, once per run (default: 256, then 5000: above the "
                             "descriptor limit, so the descriptors run out first)")
    parser.add_argument("--write-results", action="store_true", help="also write bench/compare/RESULTS.md")
    args = parser.parse_args()
    program = args.program or common.program(common.build_dir(args.build_dir), "tools/trevanqo")
    load = report.machine_load()
    scratch = tempfile.mkdtemp(prefix="trevanqo-serve-flood-")
    limits = args.max_clients or [None, 5000]
    lines = report.header("trevanqo serve with more idle clients than descriptors", "bench/compare/serve_flood.py",
                          load)
    lines += ["", f"   `prlimit --nofile=1024 trevanqo serve --simulate`, {args.connections} idle clients connected at "
                  "once; CPU and log growth",
              f"   over the {args.seconds:g} s after they connected. Goal: no spinning (CPU near 0), a notice a "
              "second at most.", ""]
    try:
        for max_clients in limits:
            common.note(f"{args.connections} idle clients, --max-clients {max_clients or 'default'}, "
                        f"{args.seconds:g} s")
            r = run(program, args.connections, args.seconds, scratch, max_clients)
            lines += describe(r, args.connections, args.seconds, max_clients)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("\n".join(lines))
    if args.write_results:
        report.write_section("serve_flood", "bench/compare/serve_flood.py", lines)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except common.BenchError as e:
        print(f"bench/compare/serve_flood.py: {e}", file=sys.stderr)
        sys.exit(1)
    except KeyboardInterrupt:
        sys.exit(130)
