"""Serial-path latency and CPU: Trevanqo's receiver and gpsd, each on its
own pseudo-terminal, fed the same 10 Hz stream at the same instants, with
the floor beside them: a minimal C receiver (bench_floor_receiver) that
only polls and reads its own pseudo-terminal, and writes the script a line
for each read that brings an RMC, as bench_compare_receiver does for each
NewReading.

The script plays the GPS receiver. Every sentence goes to both masters in
one write each, at the moment its last byte would arrive on a 115200-baud
line (an epoch starts every 100 ms; RMC comes first, then GGA, GSA and
three GSV, about 35 ms of line time in all). The order of the two writes
alternates from epoch to epoch. The clock (CLOCK_MONOTONIC) is read just
before each write.

- Trevanqo: bench_compare_receiver runs the real receiver on the Linux
  platform (termios, GLib main loop, framing, decoding, events) and stamps
  each NewReading in the handler. The k-th NewReading belongs to the k-th
  RMC: the receiver keeps whole seconds of the time, and the check is that
  the second matches.
- gpsd: `gpsd -N -n -b -S PORT DEVICE` on 127.0.0.1 (no -G: loopback
  only), read by a minimal client of its JSON socket in this script
  (?WATCH={"enable":true,"json":true}), stamped when the socket turns
  readable. The first TPV report with a position and an RMC's time stamp
  belongs to that RMC.

Latency: from the write of an RMC to the event that carries it, for each
RMC of the measured interval (after a warm-up in which gpsd finds its
driver). gpsd's report of an epoch comes after later sentences of the
epoch than its RMC, so for gpsd the time from the last write before its
report is given too: that part is gpsd's own work, the rest is waiting
for the line.
CPU: the scheduler's account of each process's threads over the measured
interval, per 100 000 sentences written.
Pinned runs put the script and each program on a CPU of its own
(taskset); unpinned ones leave them to the scheduler.
System calls: one more run with `strace -c -f` attached to each program
for the measured interval, divided by the sentences written meanwhile
(strace slows what it traces, so that run gives no times). strace
attaches within a few milliseconds of its start, so the counts may miss
the calls of the first sentence or so.

Both sides run at once: on a machine with several cores neither takes
the other's. Every loop is bounded in time; gpsd runs under `timeout` and
dies with the script in any case. gpsd publishes time and fixes in System
V shared memory (for NTP); it runs in an IPC namespace of its own, so it
cannot feed the bench's times to a time server on this machine, and
leaves no segments behind.
"""

import os
import re
import select
import signal
import socket
import subprocess
import tty

import common
import nmea_stream

BAUD = 115200
TAIL_S = 1.0          # after the last write: time for the last events
START_TIMEOUT_S = 10  # for each side to come up


class Pty:
    """A pseudo-terminal the script writes to as a receiver would."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)  # no echo, no line editing, until the reader sets its own mode
        self.path = os.ttyname(self.slave)
        os.set_blocking(self.master, False)
        self.dropped = 0  # bytes the line could not take: the reader fell behind

    def write(self, data):
        try:
            n = os.write(self.master, data)
        except BlockingIOError:
            n = 0
        self.dropped += len(data) - n

    def drain(self):
        """Reads whatever the reader wrote back to the line (nothing, normally)."""
        try:
            os.read(self.master, 65536)
        except (BlockingIOError, OSError):
            pass

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


class Lines:
    """Splits what a descriptor delivers into lines, each with the clock
    reading of the read that completed it."""

    def __init__(self):
        self.partial = b""

    def feed(self, data, stamp):
        data = self.partial + data
        lines = data.split(b"\n")
        self.partial = lines.pop()
        return [(line, stamp) for line in lines]


def _wait_readable(fd, deadline_ns):
    remaining = (deadline_ns - common.monotonic_ns()) / 1e9
    return remaining > 0 and bool(select.select([fd], [], [], remaining)[0])


def _ready_line(proc, fd, name):
    deadline = common.monotonic_ns() + START_TIMEOUT_S * 10**9
    first = b""
    while not first.endswith(b"\n") and _wait_readable(fd, deadline):
        chunk = os.read(fd, 1)
        if not chunk:
            break
        first += chunk
    if first != b"ready\n":
        raise common.BenchError(f"{name} did not start: {first.decode(errors='replace')!r}")


class _ProgramSide:
    """A bench program of ours on its pseudo-terminal: started, its "ready"
    line awaited, then its output read line by line without blocking;
    `on_line` takes each line's words. It ends at the end of its input."""

    def _start(self, argv, log, name):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log,
                                     preexec_fn=common.die_with_parent)
        self.fd = self.proc.stdout.fileno()
        self.lines = Lines()
        _ready_line(self.proc, self.fd, name)
        os.set_blocking(self.fd, False)
        self.pid = self.proc.pid

    def on_readable(self, stamp):
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return
        for line, _ in self.lines.feed(data, stamp):
            parts = line.split()
            if parts:
                self.on_line(parts)

    def close(self):
        if self.proc.stdin:
            self.proc.stdin.close()  # end of file: the program ends by itself
        try:
            self.proc.wait(timeout=3)
        except subprocess.TimeoutExpired:
            pass
        common.end_process(self.proc)


class TrevanqoSide(_ProgramSide):
    def __init__(self, program, pty, bound_s, log, pin=()):
        self.readings = []   # (gmt milliseconds of the day, stamp)
        self.other_events = 0
        self._start([*pin, program, "--device", pty.path, "--max-seconds", str(int(bound_s))], log,
                    "bench_compare_receiver")

    def on_line(self, parts):
        if parts[0] == b"R":
            self.readings.append((int(parts[1]), int(parts[2])))
        elif parts[0] in (b"U", b"N"):
            self.other_events += 1


def _private_ipc():
    """The unshare(1) prefix that gives a program IPC objects of its own:
    as root directly, else inside a user namespace."""
    for prefix in (["unshare", "--ipc"], ["unshare", "--user", "--ipc"]):
        try:
            if subprocess.run(prefix + ["true"], stderr=subprocess.DEVNULL).returncode == 0:
                return prefix
        except OSError:
            break
    raise common.BenchError("unshare --ipc is not possible here; gpsd would share this machine's "
                            "NTP shared memory, so the bench does not run it")


class FloorSide(_ProgramSide):
    """bench_floor_receiver: polls and reads, and stamps each read that
    brings an RMC."""

    def __init__(self, program, pty, log, pin=()):
        self.stamps = []
        self._start([*pin, program, "--device", pty.path], log, "bench_floor_receiver")

    def on_line(self, parts):
        if parts[0] == b"R":
            self.stamps.append(int(parts[1]))


class GpsdSide:
    def __init__(self, gpsd, pty, bound_s, log, pin=()):
        self.port = common.free_loopback_port()
        # timeout(1) bounds gpsd's life whatever happens to this script;
        # unshare execs gpsd itself, so timeout's child is gpsd.
        self.proc = subprocess.Popen([*pin, "timeout", "-k", "2", str(int(bound_s)), *_private_ipc(), gpsd,
                                      "-N", "-n", "-b", "-S", str(self.port), pty.path],
                                     stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                     preexec_fn=common.die_with_parent)
        self.sock = None
        self.pid = None
        self.lines = Lines()
        self.reports = {}  # RMC time (milliseconds of the day) -> stamp of the first TPV with it
        deadline = common.monotonic_ns() + START_TIMEOUT_S * 10**9
        while common.monotonic_ns() < deadline and self.proc.poll() is None:
            children = common.child_pids(self.proc.pid)
            if children and self.sock is None:
                self.pid = children[0]
            if self.pid:
                try:
                    self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=1)
                    break
                except OSError:
                    pass
            select.select([], [], [], 0.05)
        if self.sock is None:
            raise common.BenchError("gpsd did not start or did not listen on 127.0.0.1:%d" % self.port)
        self.sock.sendall(b'?WATCH={"enable":true,"json":true}\n')
        self.sock.setblocking(False)
        self.fd = self.sock.fileno()

    def on_readable(self, stamp):
        try:
            data = self.sock.recv(65536)
        except BlockingIOError:
            return
        for line, line_stamp in self.lines.feed(data, stamp):
            if not line.startswith(b'{"class":"TPV"') or b'"lat":' not in line:
                continue
            at = line.find(b'"time":"')
            if at < 0:
                continue
            # "2024-06-14T12:00:00.500Z": hh:mm:ss.sss from character 11.
            t = line[at + 8 + 11:at + 8 + 23]
            ms = ((int(t[0:2]) * 60 + int(t[3:5])) * 60 + int(t[6:8])) * 1000 + int(t[9:12])
            self.reports.setdefault(ms, line_stamp)

    def close(self):
        if self.sock:
            self.sock.close()
        common.end_process(self.proc)
        if self.pid:
            try:
                os.kill(self.pid, 9)  # gpsd itself, should timeout(1) have left it
            except ProcessLookupError:
                pass


def _line_times(epoch):
    """Offsets (ns) within an epoch at which each sentence's last byte arrives."""
    offsets, sent = [], 0
    for s in epoch:
        sent += len(s)
        offsets.append(sent * 10 * 10**9 // BAUD)
    return offsets


SIDES = ("trevanqo", "gpsd", "floor")


def _cpus_to_pin():
    """Four CPUs this script may use: its own, then one for each program."""
    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) < 4:
        raise common.BenchError("pinned runs need four CPUs")
    return cpus[-4:]


class _Strace:
    """strace -c -f attached to one process until stop(); calls() then
    gives the calls by name."""

    def __init__(self, pid, path):
        self.path = path
        self.proc = subprocess.Popen(["strace", "-c", "-f", "-q", "-o", path, "-p", str(pid)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=common.die_with_parent)

    def stop(self):
        self.proc.send_signal(signal.SIGINT)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            common.end_process(self.proc)

    def calls(self):
        """{syscall: calls}, from strace's summary table."""
        out = {}
        with open(self.path) as f:
            for line in f:
                fields = line.split()
                if len(fields) < 5 or not re.match(r"^[0-9.]+$", fields[0]) or fields[-1] == "total":
                    continue
                # % time, seconds, usecs/call, calls, [errors,] syscall
                out[fields[-1]] = int(fields[3])
        return out


def run_once(programs, warmup_s, measure_s, scratch, offset_s, pin=False, trace=False):
    """One run of the three sides. Returns a dict of raw figures."""
    stream = nmea_stream.TenHzStream(start_offset_s=offset_s)
    warmup_epochs = int(warmup_s * nmea_stream.EPOCHS_PER_SECOND)
    total_epochs = warmup_epochs + int(measure_s * nmea_stream.EPOCHS_PER_SECOND)
    bound_s = warmup_s + measure_s + 30
    ptys = {name: Pty() for name in SIDES}
    log = open(os.path.join(scratch, "serial-path.log"), "ab")
    sides = {}
    tracers = {}
    own_cpus = os.sched_getaffinity(0)
    pins = {name: () for name in SIDES}
    if pin:
        cpus = _cpus_to_pin()
        os.sched_setaffinity(0, {cpus[0]})
        pins = {name: ("taskset", "-c", str(cpu)) for name, cpu in zip(SIDES, cpus[1:])}
    try:
        sides["trevanqo"] = TrevanqoSide(programs["bench_compare_receiver"], ptys["trevanqo"], bound_s, log,
                                         pins["trevanqo"])
        sides["gpsd"] = GpsdSide(programs["gpsd"], ptys["gpsd"], bound_s, log, pins["gpsd"])
        sides["floor"] = FloorSide(programs["bench_floor_receiver"], ptys["floor"], log, pins["floor"])
        by_fd = {side.fd: side for side in sides.values()}
        by_fd.update({p.master: p for p in ptys.values()})

        rmc_writes = {name: [] for name in SIDES}   # per epoch: stamp of the RMC's write
        all_writes = {name: [] for name in SIDES}   # every write's stamp, in order
        rmc_times = []                               # per epoch: milliseconds of the day
        cpu_start = {}
        start = common.monotonic_ns() + 100 * 10**6
        epoch = None
        k, j = 0, 0
        end_ns = start + total_epochs * 100 * 10**6 + int(TAIL_S * 1e9)
        hard_end_ns = end_ns + 5 * 10**9

        while True:
            now = common.monotonic_ns()
            if k < total_epochs:
                if epoch is None:
                    epoch = stream.epoch(k)
                    offsets = _line_times(epoch)
                    rmc_times.append(stream.time_of(k)[2])
                due = start + k * 100 * 10**6 + offsets[j]
            else:
                due = end_ns
                if tracers:
                    for tracer in tracers.values():
                        tracer.stop()
                    syscalls = {name: tracer.calls() for name, tracer in tracers.items()}
                    tracers = {}
                done = (len(sides["trevanqo"].readings) >= total_epochs and
                        rmc_times[-1] in sides["gpsd"].reports)
                if done or now >= end_ns:
                    break
            if now >= hard_end_ns:
                raise common.BenchError("the serial-path run did not end in time")
            if now < due:
                ready, _, _ = select.select(list(by_fd), [], [], (due - now) / 1e9)
                stamp = common.monotonic_ns()
                for fd in ready:
                    target = by_fd[fd]
                    if isinstance(target, Pty):
                        target.drain()
                    else:
                        target.on_readable(stamp)
                continue
            if k == warmup_epochs and j == 0:
                cpu_start = {name: common.cpu_seconds(side.pid) for name, side in sides.items()}
                if trace:
                    tracers = {name: _Strace(side.pid, os.path.join(scratch, f"strace-{name}.txt"))
                               for name, side in sides.items()}
            order = SIDES if k % 2 == 0 else tuple(reversed(SIDES))
            for name in order:
                stamp = common.monotonic_ns()
                ptys[name].write(epoch[j])
                if j == 0:
                    rmc_writes[name].append(stamp)
                all_writes[name].append(stamp)
            j += 1
            if j == len(epoch):
                k, j, epoch = k + 1, 0, None

        cpu_end = {name: common.cpu_seconds(side.pid) for name, side in sides.items()}
    finally:
        for tracer in tracers.values():
            tracer.stop()
        os.sched_setaffinity(0, own_cpus)
        for side in sides.values():
            side.close()
        for p in ptys.values():
            p.close()
        log.close()

    figures = _figures(sides, ptys, rmc_writes, all_writes, rmc_times, warmup_epochs, total_epochs,
                       cpu_start, cpu_end)
    if trace:
        figures["syscalls"] = syscalls
    return figures


def _last_write_before(writes, stamp, first):
    """The latest of `writes` (ascending) at or before `stamp`, searching from index `first`."""
    lo, hi = first, len(writes)
    while lo < hi:
        mid = (lo + hi) // 2
        if writes[mid] <= stamp:
            lo = mid + 1
        else:
            hi = mid
    return writes[lo - 1]


def _floor_latency(stamps, rmc_writes, measured):
    """From each measured RMC's write to the floor's first stamp after it."""
    latency, i = [], 0
    for k in measured:
        write = rmc_writes[k]
        while i < len(stamps) and stamps[i] < write:
            i += 1
        if i < len(stamps):
            latency.append((stamps[i] - write) / 1e3)
    if len(latency) < len(measured) * 0.9:
        raise common.BenchError(f"the floor receiver stamped only {len(latency)} of {len(measured)} RMC sentences")
    return latency


def _figures(sides, ptys, rmc_writes, all_writes, rmc_times, warmup_epochs, total_epochs, cpu_start, cpu_end):
    measured = range(warmup_epochs, total_epochs)
    sentences = len(measured) * nmea_stream.SENTENCES_PER_EPOCH
    trevanqo, gpsd = sides["trevanqo"], sides["gpsd"]

    readings = trevanqo.readings
    if len(readings) != total_epochs:
        raise common.BenchError(f"Trevanqo raised {len(readings)} NewReadings for {total_epochs} RMC sentences")
    t_latency = []
    for k in measured:
        gmt_ms, stamp = readings[k]
        if gmt_ms != rmc_times[k] // 1000 * 1000:
            raise common.BenchError(f"NewReading {k} has the time {gmt_ms} ms, its RMC {rmc_times[k]} ms")
        t_latency.append((stamp - rmc_writes["trevanqo"][k]) / 1e3)

    g_latency, g_from_last, missing = [], [], 0
    for k in measured:
        stamp = gpsd.reports.get(rmc_times[k])
        if stamp is None:
            missing += 1
            continue
        g_latency.append((stamp - rmc_writes["gpsd"][k]) / 1e3)
        first = k * nmea_stream.SENTENCES_PER_EPOCH  # the RMC's write
        g_from_last.append((stamp - _last_write_before(all_writes["gpsd"], stamp, first)) / 1e3)
    if len(g_latency) < len(measured) * 0.9:
        raise common.BenchError(f"gpsd reported only {len(g_latency)} of {len(measured)} fixes")

    dropped = {name: p.dropped for name, p in ptys.items()}
    if any(dropped.values()):
        raise common.BenchError(f"a reader fell behind and the line dropped bytes: {dropped}")
    return {
        "sentences": sentences,
        "rmc": len(measured),
        "trevanqo": {"latency_us": t_latency, "cpu_s": cpu_end["trevanqo"] - cpu_start["trevanqo"],
                     "other_events": trevanqo.other_events},
        "gpsd": {"latency_us": g_latency, "from_last_us": g_from_last, "missing": missing,
                 "cpu_s": cpu_end["gpsd"] - cpu_start["gpsd"]},
        "floor": {"cpu_s": cpu_end["floor"] - cpu_start["floor"],
                  "latency_us": _floor_latency(sides["floor"].stamps, rmc_writes["floor"], measured)},
    }


def _spread(values):
    return {"median": common.median(values), "min": min(values), "max": max(values)}


def _one_mode(programs, runs, warmup_s, measure_s, scratch, pin):
    per_run = []
    for r in range(runs):
        raw = run_once(programs, warmup_s, measure_s, scratch, offset_s=r * 3600, pin=pin)
        fig = {"sentences": raw["sentences"], "rmc": raw["rmc"], "missing": raw["gpsd"]["missing"]}
        for name in SIDES:
            fig[name] = {"cpu_per_100k": raw[name]["cpu_s"] / raw["sentences"] * 100000}
        for name in SIDES:
            lat = raw[name]["latency_us"]
            fig[name].update({"median_us": common.median(lat), "p99_us": common.percentile(lat, 0.99)})
        fig["gpsd"]["from_last_median_us"] = common.median(raw["gpsd"]["from_last_us"])
        fig["gpsd"]["from_last_p99_us"] = common.percentile(raw["gpsd"]["from_last_us"], 0.99)
        fig["trevanqo_over_floor"] = fig["trevanqo"]["cpu_per_100k"] / fig["floor"]["cpu_per_100k"]
        per_run.append(fig)
        common.note(f"  serial path {'pinned' if pin else 'unpinned'} run {r + 1}/{runs}: " + ", ".join(
            f"{n} median {fig[n]['median_us']:.0f} us, p99 {fig[n]['p99_us']:.0f} us, "
            f"{fig[n]['cpu_per_100k']:.3f} CPU s/100k" for n in ("trevanqo", "gpsd")) +
            f", floor {fig['floor']['cpu_per_100k']:.3f} CPU s/100k")

    result = {"runs": runs, "measure_s": measure_s, "rmc_per_run": per_run[0]["rmc"],
              "sentences_per_run": per_run[0]["sentences"], "gpsd_missing": sum(f["missing"] for f in per_run),
              "trevanqo_over_floor": _spread([f["trevanqo_over_floor"] for f in per_run])}
    for name in SIDES:
        keys = per_run[0][name].keys()
        result[name] = {key: _spread([f[name][key] for f in per_run]) for key in keys}
    return result


def run(programs, runs, warmup_s, measure_s, scratch, trace_s):
    """`runs` runs unpinned and `runs` pinned, each figure as the median
    and range over the runs; then one run of `trace_s` seconds under
    strace for the system calls per sentence."""
    result = {"unpinned": _one_mode(programs, runs, warmup_s, measure_s, scratch, pin=False),
              "pinned": _one_mode(programs, runs, warmup_s, measure_s, scratch, pin=True)}
    common.note(f"  serial path: system calls over {trace_s} s under strace")
    raw = run_once(programs, warmup_s, trace_s, scratch, offset_s=runs * 3600, trace=True)
    result["syscalls"] = {name: {call: n / raw["sentences"] for call, n in calls.items()}
                          for name, calls in raw["syscalls"].items()}
    result["trace_sentences"] = raw["sentences"]
    result["trace_s"] = trace_s
    return result
