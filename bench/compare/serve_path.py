#!/usr/bin/python3
"""bench/compare/serve_path.py [--build-dir DIR] [--quick] [--no-build] [--write-results]

`trevanqo serve` and gpsd serving the same 10 Hz stream to their JSON
clients, in one run: the latency from the write of an RMC on the
receiver's pseudo-terminal to its TPV report at the clients, median and
99th percentile, with 1 and with 100 clients connected, and the CPU each
server spends per sentence; then the resident memory of `trevanqo serve`
across a thousand connects and disconnects.

The script plays the receiver exactly as serial_path.py does (each
sentence written when its last byte would arrive at 115200 baud, the two
ptys written in alternating order) and is every client itself: each
client sends ?WATCH={"enable":true,"json":true}, and each TPV report is
stamped when the client's socket turns readable (epoll, CLOCK_MONOTONIC).
Latency is taken at every client, so that with 100 clients it includes
the last client a server writes to. Both servers listen on 127.0.0.1
ports the kernel picks; gpsd runs as in serial_path.py (`gpsd -N -n -b`,
IPC namespace of its own, under timeout(1)).

Full: 20 s measured after a 2 s warm-up, for each client count; --quick:
5 s, for trying the script. Progress goes to stderr, the table to stdout;
--write-results puts it into bench/compare/RESULTS.md.
"""

import argparse
import os
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import shutil

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import common  # noqa: E402
import nmea_stream  # noqa: E402
import report  # noqa: E402
from serial_path import Lines, Pty, _line_times, _private_ipc  # noqa: E402

START_TIMEOUT_S = 10
TAIL_S = 1.0
WATCH = b'?WATCH={"enable":true,"json":true}\n'


def tpv_time_ms(line):
    """Milliseconds of the day of a TPV line with a position, else None."""
    if not line.startswith(b'{"class":"TPV"') or b'"lat":' not in line:
        return None
    at = line.find(b'"time":"')
    if at < 0:
        return None
    t = line[at + 8 + 11:at + 8 + 23]
    return ((int(t[0:2]) * 60 + int(t[3:5])) * 60 + int(t[6:8])) * 1000 + int(t[9:12])


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.sock.sendall(WATCH)
        self.sock.setblocking(False)
        self.lines = Lines()
        self.reports = {}  # RMC time (ms of the day) -> stamp
        self.greeted = False  # the server sent its VERSION: it took this client
        self.closed = False

    def on_readable(self, stamp):
        try:
            data = self.sock.recv(262144)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if not data:
            self.closed = True
            return
        self.greeted = self.greeted or b'"class":"VERSION"' in data
        for line, line_stamp in self.lines.feed(data, stamp):
            ms = tpv_time_ms(line)
            if ms is not None:
                self.reports.setdefault(ms, line_stamp)


def wait_listening(port, proc, what):
    deadline = common.monotonic_ns() + START_TIMEOUT_S * 10**9
    while common.monotonic_ns() < deadline:
        if proc.poll() is not None:
            raise common.BenchError(f"{what} ended at its start")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            selectors.DefaultSelector().select(0.05)
    raise common.BenchError(f"{what} did not listen on 127.0.0.1:{port}")


class Server:
    """One of the two servers, its pid (for the CPU account) and its port."""

    def __init__(self, name, argv, port, pid_of, scratch, env=None):
        self.name, self.port = name, port
        log = open(os.path.join(scratch, f"{name}.log"), "ab")
        self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=env,
                                     preexec_fn=common.die_with_parent)
        log.close()
        wait_listening(port, self.proc, name)
        self.pid = pid_of(self.proc)

    def close(self):
        common.end_process(self.proc)


def start_trevanqo(program, pty, scratch):
    port = common.free_loopback_port()
    env = dict(os.environ, XDG_DATA_HOME=scratch)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return Server("trevanqo", [program, "serve", "--device", pty.path, "--settings", "115200,N,8,1",
                               "--listen", f"127.0.0.1:{port}"], port, lambda p: p.pid, scratch, env)


def start_gpsd(gpsd, pty, scratch, bound_s):
    port = common.free_loopback_port()

    def gpsd_pid(proc):
        children = common.child_pids(proc.pid)
        if not children:
            raise common.BenchError("gpsd's process was not found under timeout(1)")
        return children[0]

    return Server("gpsd", ["timeout", "-k", "2", str(int(bound_s)), *_private_ipc(), gpsd, "-N", "-n", "-b",
                           "-S", str(port), pty.path], port, gpsd_pid, scratch)


def run_once(programs, clients_each, warmup_s, measure_s, scratch):
    stream = nmea_stream.TenHzStream()
    warmup_epochs = int(warmup_s * nmea_stream.EPOCHS_PER_SECOND)
    total_epochs = warmup_epochs + int(measure_s * nmea_stream.EPOCHS_PER_SECOND)
    ptys = {"trevanqo": Pty(), "gpsd": Pty()}
    servers, clients = {}, {"trevanqo": [], "gpsd": []}
    selector = selectors.DefaultSelector()
    try:
        servers["trevanqo"] = start_trevanqo(programs["trevanqo"], ptys["trevanqo"], scratch)
        servers["gpsd"] = start_gpsd(programs["gpsd"], ptys["gpsd"], scratch, warmup_s + measure_s + 60)
        for name, server in servers.items():
            for _ in range(clients_each):
                client = Client(server.port)
                clients[name].append(client)
                selector.register(client.sock, selectors.EVENT_READ, client)
        for p in ptys.values():
            selector.register(p.master, selectors.EVENT_READ, p)

        rmc_writes = {"trevanqo": [], "gpsd": []}
        rmc_times = []
        cpu_start = {}
        start = common.monotonic_ns() + 200 * 10**6
        k, j, epoch = 0, 0, None
        end_ns = start + total_epochs * 100 * 10**6 + int(TAIL_S * 1e9)
        while True:
            now = common.monotonic_ns()
            if k < total_epochs:
                if epoch is None:
                    epoch = stream.epoch(k)
                    offsets = _line_times(epoch)
                    rmc_times.append(stream.time_of(k)[2])
                due = start + k * 100 * 10**6 + offsets[j]
            else:
                last = rmc_times[-1]
                if now >= end_ns or all(last in c.reports for cs in clients.values() for c in cs if not c.closed):
                    break
                due = end_ns
            if now < due:
                events = selector.select((due - now) / 1e9)
                stamp = common.monotonic_ns()
                for key, _ in events:
                    target = key.data
                    if isinstance(target, Pty):
                        target.drain()
                    else:
                        target.on_readable(stamp)
                        if target.closed:
                            selector.unregister(target.sock)
                continue
            if k == warmup_epochs and j == 0:
                cpu_start = {name: common.cpu_seconds(s.pid) for name, s in servers.items()}
            order = ("trevanqo", "gpsd") if k % 2 == 0 else ("gpsd", "trevanqo")
            for name in order:
                stamp = common.monotonic_ns()
                ptys[name].write(epoch[j])
                if j == 0:
                    rmc_writes[name].append(stamp)
            j += 1
            if j == len(epoch):
                k, j, epoch = k + 1, 0, None
        cpu_end = {name: common.cpu_seconds(s.pid) for name, s in servers.items()}
    finally:
        for cs in clients.values():
            for c in cs:
                c.sock.close()
        for s in servers.values():
            s.close()
        for p in ptys.values():
            p.close()
        selector.close()

    measured = range(warmup_epochs, total_epochs)
    sentences = len(measured) * nmea_stream.SENTENCES_PER_EPOCH
    figures = {}
    for name in ("trevanqo", "gpsd"):
        latency, missing = [], 0
        served = [c for c in clients[name] if c.greeted and not c.closed]
        for c in served:
            for k in measured:
                stamp = c.reports.get(rmc_times[k])
                if stamp is None:
                    missing += 1
                else:
                    latency.append((stamp - rmc_writes[name][k]) / 1e3)
        expected = len(measured) * len(served)
        if not served or len(latency) < expected * 0.9:
            raise common.BenchError(f"{name}: only {len(latency)} of {expected} TPV reports reached the clients")
        figures[name] = {"median_us": common.median(latency), "p99_us": common.percentile(latency, 0.99),
                         "cpu_per_100k": (cpu_end[name] - cpu_start[name]) / sentences * 100000,
                         "missing": missing, "reports": len(latency), "served": len(served)}
    dropped = {name: p.dropped for name, p in ptys.items()}
    if any(dropped.values()):
        raise common.BenchError(f"a server fell behind and the line dropped bytes: {dropped}")
    return {"clients": clients_each, "rmc": len(measured), "sentences": sentences, **figures}


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise common.BenchError("no VmRSS")


def connect_churn(program, scratch, count=1000, warmup=100):
    """RSS of `trevanqo serve --simulate` after `warmup` connects, and after
    `count` more: each client reads its VERSION, watches, and goes."""
    pty = Pty()
    server = start_trevanqo(program, pty, scratch)
    try:
        def churn(n):
            for _ in range(n):
                with socket.create_connection(("127.0.0.1", server.port), timeout=5) as s:
                    s.sendall(WATCH)
                    s.recv(4096)
        churn(warmup)
        before = resident_kib(server.pid)
        churn(count)
        selectors.DefaultSelector().select(0.2)
        after = resident_kib(server.pid)
    finally:
        server.close()
        pty.close()
    return {"count": count, "warmup": warmup, "before_kib": before, "after_kib": after}


def section(results, churn, measure_s):
    lines = ["4. Serving clients: `trevanqo serve` vs `gpsd -N -n -b`, each reading a pseudo-terminal",
             "   The 10 Hz stream of section 2 written to both ptys at the same instants; the script is",
             "   every client (?WATCH={\"enable\":true,\"json\":true} on 127.0.0.1). Latency: from the write of",
             "   an RMC to the TPV report with its time at each client, over all clients;",
             f"   {measure_s} s measured after a warm-up for each client count. CPU: the server's threads.",
             ""]
    rows, notes = [], []
    for r in results:
        t, g = r["trevanqo"], r["gpsd"]
        n = r["clients"]
        if g["served"] != n or t["served"] != n:
            notes.append(f"   With {n} clients connected to each, trevanqo serve served {t['served']}, gpsd {g['served']} "
                         "(gpsd closes connections beyond its limit of clients); latency over the served ones.")
        rows.append([f"{n} client{'s' if n > 1 else ''}: median (us)", fixed1(t["median_us"]), fixed1(g["median_us"]),
                     report.ratio(g["median_us"] / t["median_us"])])
        rows.append([f"{n} client{'s' if n > 1 else ''}: p99 (us)", fixed1(t["p99_us"]), fixed1(g["p99_us"]),
                     report.ratio(g["p99_us"] / t["p99_us"])])
        rows.append([f"{n} client{'s' if n > 1 else ''}: CPU s per 100 000 sentences", report.fixed(t["cpu_per_100k"], 2),
                     report.fixed(g["cpu_per_100k"], 2), report.ratio(g["cpu_per_100k"] / t["cpu_per_100k"])])
    lines += report.table(["", "trevanqo serve", "gpsd", "gpsd/Trevanqo"], rows)
    lines += ["", *notes,
              "   Goal: lower latency than gpsd at 100 clients, and no more CPU.",
              "   gpsd reports an epoch after sentences that follow its RMC (see section 2); Trevanqo",
              "   reports at the RMC itself.",
              f"   Memory: `trevanqo serve` resident {churn['before_kib']} KiB after {churn['warmup']} connects, "
              f"{churn['after_kib']} KiB after {churn['count']} more",
              f"   ({churn['after_kib'] - churn['before_kib']:+d} KiB; each client watched, read, and went)."]
    missing = {n: sum(r[n]["missing"] for r in results) for n in ("trevanqo", "gpsd")}
    if any(missing.values()):
        lines.append(f"   Reports that never came: trevanqo {missing['trevanqo']}, gpsd {missing['gpsd']}.")
    return lines


def fixed1(x):
    return report.fixed(x, 1)


def main():
    parser = argparse.ArgumentParser(description="trevanqo serve and gpsd serving JSON clients.")
    parser.add_argument("--build-dir", help="the build folder (default: build/ in the repository)")
    parser.add_argument("--quick", action="store_true", help="short runs: to try the script")
    parser.add_argument("--no-build", action="store_true", help="use the programs as they are")
    parser.add_argument("--write-results", action="store_true", help="also write bench/compare/RESULTS.md")
    args = parser.parse_args()
    warmup_s, measure_s = 2, (5 if args.quick else 20)
    load = report.machine_load()
    build = common.build_dir(args.build_dir)
    if not args.no_build:
        common.build(build, ["trevanqo", "trevanqo_server"])
    programs = {"trevanqo": common.program(build, "tools/trevanqo")}
    programs.update(common.ensure_peer_programs(["gpsd"], install=True))

    command = "bench/compare/serve_path.py" + (" --quick" if args.quick else "")
    scratch = tempfile.mkdtemp(prefix="trevanqo-serve-bench-")
    try:
        results = []
        for n in (1, 100):
            common.note(f"serving {n} client(s) each: {measure_s} s")
            r = run_once(programs, n, warmup_s, measure_s, scratch)
            common.note("  " + ", ".join(f"{s} median {r[s]['median_us']:.0f} us, p99 {r[s]['p99_us']:.0f} us, "
                                         f"{r[s]['cpu_per_100k']:.3f} CPU s/100k" for s in ("trevanqo", "gpsd")))
            results.append(r)
        common.note("a thousand connects")
        churn = connect_churn(programs["trevanqo"], scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    lines = report.header("trevanqo serve and gpsd serving clients" + (" (--quick: not for quoting)" if args.quick else ""),
                          command, load)
    lines += ["", *section(results, churn, measure_s)]
    print("\n".join(lines))
    if args.write_results:
        report.write_section("serve", command, lines)
    return 0


def _end_on_signal(signum, frame):
    raise SystemExit(128 + signum)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, _end_on_signal)
    signal.signal(signal.SIGHUP, _end_on_signal)
    try:
        sys.exit(main())
    except common.BenchError as e:
        print(f"bench/compare/serve_path.py: {e}", file=sys.stderr)
        sys.exit(1)
    except KeyboardInterrupt:
        sys.exit(130)
