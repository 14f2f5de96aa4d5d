#!/usr/bin/python3
"""bench/compare/serve_path.py [--build-dir DIR] [--quick] [--runs N] [--no-build] [--write-results]

`trevanqo serve`, gpsd and a floor server serving the same 10 Hz stream to
their JSON clients, side by side in each run: the CPU each spends per
sentence and the latency from the write of an RMC on the receiver's
pseudo-terminal to its TPV report at the clients, with 1, 10, 100, 500
and 1000 watching clients, and with one watcher beside 999 idle clients;
then the resident memory of `trevanqo serve` across a thousand connects
and disconnects.

The floor (bench_compare_send_floor) is the least a server can do: poll
and read the pty, and one send() of a TPV-sized report per client per
RMC. The CPU per client per report (the cost beyond one watcher, spread
over the others) is compared with it.

The script plays the receiver exactly as serial_path.py does (each
sentence written when its last byte would arrive at 115200 baud, the
ptys written in rotating order) and is every client itself: a watcher
sends ?WATCH={"enable":true,"json":true}, an idle client only connects,
and each TPV report is stamped when the client's socket turns readable
(epoll, CLOCK_MONOTONIC). gpsd runs as in serial_path.py (`gpsd -N -n -b`,
IPC namespace of its own, under timeout(1)) and keeps at most 64 clients.

Full: 5 runs of each row, 3 s measured after a 1 s warm-up, median and
range of the runs; --quick: one run of 2 s, for trying the script.
Progress goes to stderr, the table to stdout; --write-results puts it
into bench/compare/RESULTS.md.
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
    def __init__(self, port, watching=True):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.watching = watching
        if watching:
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
                               "--listen", f"127.0.0.1:{port}", "--max-clients", "2000"], port, lambda p: p.pid,
                  scratch, env)


def start_floor(program, pty, scratch):
    port = common.free_loopback_port()
    return Server("floor", [program, "--device", pty.path, "--port", str(port)], port, lambda p: p.pid, scratch)


def start_gpsd(gpsd, pty, scratch, bound_s):
    port = common.free_loopback_port()

    def gpsd_pid(proc):
        children = common.child_pids(proc.pid)
        if not children:
            raise common.BenchError("gpsd's process was not found under timeout(1)")
        return children[0]

    return Server("gpsd", ["timeout", "-k", "2", str(int(bound_s)), *_private_ipc(), gpsd, "-N", "-n", "-b",
                           "-S", str(port), pty.path], port, gpsd_pid, scratch)


SERVERS = ("trevanqo", "gpsd", "floor")


def run_once(programs, watchers, idle, warmup_s, measure_s, scratch):
    """The three servers side by side, each with `watchers` watching
    clients and `idle` clients that are connected and never watch. The
    floor sends to every client, watching or not, so it sits out the rows
    with idle clients."""
    names = SERVERS if idle == 0 else ("trevanqo", "gpsd")
    stream = nmea_stream.TenHzStream()
    warmup_epochs = int(warmup_s * nmea_stream.EPOCHS_PER_SECOND)
    total_epochs = warmup_epochs + int(measure_s * nmea_stream.EPOCHS_PER_SECOND)
    ptys = {name: Pty() for name in names}
    servers, clients = {}, {name: [] for name in names}
    selector = selectors.DefaultSelector()
    try:
        servers["trevanqo"] = start_trevanqo(programs["trevanqo"], ptys["trevanqo"], scratch)
        servers["gpsd"] = start_gpsd(programs["gpsd"], ptys["gpsd"], scratch, warmup_s + measure_s + 120)
        if "floor" in names:
            servers["floor"] = start_floor(programs["floor"], ptys["floor"], scratch)
        for name, server in servers.items():
            for i in range(watchers + idle):
                client = Client(server.port, watching=i < watchers)
                clients[name].append(client)
                selector.register(client.sock, selectors.EVENT_READ, client)
        for p in ptys.values():
            selector.register(p.master, selectors.EVENT_READ, p)

        rmc_writes = {name: [] for name in names}
        rmc_times = []
        cpu_start = {}
        start = common.monotonic_ns() + 300 * 10**6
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
                if now >= end_ns or all(last in c.reports for cs in clients.values() for c in cs
                                        if c.watching and not c.closed):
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
            order = names[k % len(names):] + names[:k % len(names)]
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
    for name in names:
        latency, missing = [], 0
        served = [c for c in clients[name] if c.watching and c.greeted and not c.closed]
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
                         "cpu_us": (cpu_end[name] - cpu_start[name]) / sentences * 1e6,
                         "missing": missing, "reports": len(latency), "served": len(served),
                         "connected": sum(1 for c in clients[name] if c.greeted and not c.closed)}
    dropped = {name: p.dropped for name, p in ptys.items()}
    if any(dropped.values()):
        raise common.BenchError(f"a server fell behind and the line dropped bytes: {dropped}")
    return {"watchers": watchers, "idle": idle, "rmc": len(measured), "sentences": sentences, **figures}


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


# One watcher with 999 idle clients runs right after one watcher alone, so
# that the two are compared on the same state of a shared machine.
ROWS = ((1, 0), (1, 999), (10, 0), (100, 0), (500, 0), (1000, 0))
TABLE_ROWS = ((1, 0), (10, 0), (100, 0), (500, 0), (1000, 0), (1, 999))


def row_name(watchers, idle):
    name = f"{watchers} watcher{'s' if watchers > 1 else ''}"
    return name + (f" + {idle} idle" if idle else "")


def spread(values, digits=1):
    """median [min-max] of a row's runs."""
    return f"{report.fixed(common.median(values), digits)} [{report.fixed(min(values), digits)}-" \
           f"{report.fixed(max(values), digits)}]"


def per_client_report_us(runs_n, runs_1, name):
    """CPU per client per report: the cost beyond one watcher, spread over
    the other watchers and the RMC reports of the run (medians of the runs)."""
    n = runs_n[0]["watchers"]
    served = common.median([r[name]["served"] for r in runs_n])
    extra = common.median([r[name]["cpu_us"] for r in runs_n]) - common.median([r[name]["cpu_us"] for r in runs_1])
    if served <= 1:
        return None
    # cpu_us is per sentence; reports go out once an epoch.
    return extra * nmea_stream.SENTENCES_PER_EPOCH / (served - 1), n, served


def section(results, churn, measure_s, runs):
    lines = ["4. Serving clients: `trevanqo serve` vs `gpsd -N -n -b` vs the floor, each reading a pseudo-terminal",
             "   The 10 Hz stream of section 2 written to the three ptys at the same instants; the script is",
             "   every client (watchers send ?WATCH={\"enable\":true,\"json\":true}, idle clients only connect,",
             "   all on 127.0.0.1). The floor (bench_compare_send_floor) does poll + read and one send() per",
             "   client per RMC, nothing else; it sends to every client, so it sits out the idle row.",
             "   Latency: from the write of an RMC to the TPV with its time at each watcher.",
             f"   {runs} runs of {measure_s} s measured after a warm-up for each row: median [min-max]",
             "   of the runs. CPU: the server's threads, per sentence (6 sentences, one TPV, an epoch).",
             ""]
    rows, notes = [], []
    by_row = {}
    for r in results:
        by_row.setdefault((r["watchers"], r["idle"]), []).append(r)
    for key in TABLE_ROWS:
        if key not in by_row:
            continue
        rs = by_row[key]
        g_served = common.median([r["gpsd"]["served"] for r in rs])
        g_connected = common.median([r["gpsd"]["connected"] for r in rs])
        if g_served != key[0] or g_connected != sum(key):
            notes.append(f"   {row_name(*key)}: gpsd served {g_served:g} watchers of {g_connected:g} it kept "
                         "(it closes connections beyond its 64 clients).")
        cell = lambda n, f, digits: spread([r[n][f] for r in rs], digits) if n in rs[0] else "-"
        rows.append([row_name(*key) + ": CPU us/sentence", *(cell(n, "cpu_us", 1) for n in SERVERS)])
        rows.append([row_name(*key) + ": median latency us", *(cell(n, "median_us", 0) for n in SERVERS)])
    lines += report.table(["", "trevanqo serve", "gpsd", "floor"], rows)
    lines += ["", *notes]
    one = by_row.get((1, 0))
    for n in (500, 1000):
        if one and (n, 0) in by_row:
            figures = {name: per_client_report_us(by_row[(n, 0)], one, name) for name in ("trevanqo", "floor")}
            if all(figures.values()):
                t, f = figures["trevanqo"][0], figures["floor"][0]
                lines.append(f"   Per client per report at {n} watchers: trevanqo {t:.2f} us, floor {f:.2f} us "
                             f"({t / f:.2f}x the floor; goal <= 1.5x).")
    if one and (1, 999) in by_row:
        differences = [b["trevanqo"]["cpu_us"] - a["trevanqo"]["cpu_us"] for a, b in zip(one, by_row[(1, 999)])]
        lines.append("   999 idle clients beside one watcher add, run by run against one watcher alone just before: "
                     f"{spread(differences)} us/sentence (goal: nothing added).")
    if (500, 0) in by_row:
        ours = common.median([r["trevanqo"]["cpu_us"] for r in by_row[(500, 0)]])
        theirs = common.median([r["gpsd"]["cpu_us"] for r in by_row[(500, 0)]])
        floor = common.median([r["floor"]["cpu_us"] for r in by_row[(500, 0)]])
        lines.append(f"   At 500 watchers trevanqo spends {ours:.1f} us/sentence; gpsd, serving its 64, {theirs:.1f} "
                     "(goal: below gpsd's);")
        lines.append(f"   the floor spends {floor:.1f} there: sending each report to 500 loopback sockets costs "
                     f"the kernel {'more' if floor > theirs else 'less'} than gpsd's whole work at 64.")
    lines += ["   gpsd reports an epoch after sentences that follow its RMC (see section 2); Trevanqo",
              "   reports at the RMC itself.",
              f"   Memory: `trevanqo serve` resident {churn['before_kib']} KiB after {churn['warmup']} connects, "
              f"{churn['after_kib']} KiB after {churn['count']} more",
              f"   ({churn['after_kib'] - churn['before_kib']:+d} KiB; each client watched, read, and went)."]
    missing = {n: sum(r[n]["missing"] for r in results if n in r) for n in SERVERS}
    if any(missing.values()):
        lines.append("   Reports that never came: " + ", ".join(f"{n} {missing[n]}" for n in SERVERS) + ".")
    return lines


def fixed1(x):
    return report.fixed(x, 1)


def main():
    parser = argparse.ArgumentParser(description="trevanqo serve and gpsd serving JSON clients.")
    parser.add_argument("--build-dir", help="the build folder (default: build/ in the repository)")
    parser.add_argument("--quick", action="store_true", help="short runs: to try the script")
    parser.add_argument("--no-build", action="store_true", help="use the programs as they are")
    parser.add_argument("--write-results", action="store_true", help="also write bench/compare/RESULTS.md")
    parser.add_argument("--runs", type=int, default=5, help="runs of each row (default 5)")
    args = parser.parse_args()
    warmup_s, measure_s = 1, (2 if args.quick else 3)
    runs = 1 if args.quick else args.runs
    load = report.machine_load()
    build = common.build_dir(args.build_dir)
    if not args.no_build:
        common.build(build, ["trevanqo", "trevanqo_server", "bench_compare_send_floor"])
    programs = {"trevanqo": common.program(build, "tools/trevanqo"),
                "floor": common.program(build, "bench/bench_compare_send_floor")}
    programs.update(common.ensure_peer_programs(["gpsd"], install=True))

    command = "bench/compare/serve_path.py" + (" --quick" if args.quick else "")
    scratch = tempfile.mkdtemp(prefix="trevanqo-serve-bench-")
    try:
        results = []
        for run in range(runs):
            for watchers, idle in ROWS:
                common.note(f"run {run + 1}/{runs}: {row_name(watchers, idle)} each, {measure_s} s")
                r = run_once(programs, watchers, idle, warmup_s, measure_s, scratch)
                common.note("  " + ", ".join(f"{s} {r[s]['cpu_us']:.1f} us/sentence, median {r[s]['median_us']:.0f} us"
                                             for s in SERVERS if s in r))
                results.append(r)
        common.note("a thousand connects")
        churn = connect_churn(programs["trevanqo"], scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    lines = report.header("trevanqo serve and gpsd serving clients" + (" (--quick: not for quoting)" if args.quick else ""),
                          command, load)
    lines += ["", *section(results, churn, measure_s, runs)]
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
