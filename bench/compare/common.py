"""What the bench scripts share: the build folder and its programs, the
peer's programs, statistics, child processes that cannot outlive the
script, and the CPU time a process has used.

Python 3 standard library only: the scripts run with /usr/bin/python3 on a
machine that has only what scripts/install-deps installs.
"""

import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# gpsd lives in /usr/sbin, which an ordinary user's PATH may lack.
_SEARCH_PATH = os.environ.get("PATH", "") + ":/usr/sbin:/sbin:/usr/bin:/bin"


class BenchError(Exception):
    """A bench cannot run or its figures cannot be trusted; the message says why."""


def note(text):
    """Progress on stderr, so that stdout holds only the results."""
    print(text, file=sys.stderr, flush=True)


def build_dir(path):
    path = os.path.abspath(path or os.path.join(REPO, "build"))
    if not any(os.path.exists(os.path.join(path, f)) for f in ("build.ninja", "Makefile")):
        raise BenchError(f"{path} is not a configured build folder: run scripts/build first")
    return path


def build(path, targets):
    """Brings the targets up to date with the build folder's own generator."""
    note(f"building {' '.join(targets)} in {path}")
    result = subprocess.run(["cmake", "--build", path, "--target", *targets],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise BenchError("cmake --build failed:\n" + result.stderr[-4000:])


def program(build_path, relative):
    path = os.path.join(build_path, relative)
    if not os.access(path, os.X_OK):
        raise BenchError(f"{path} is missing: build it with cmake --build {build_path}")
    return path


def system_program(name):
    return shutil.which(name, path=_SEARCH_PATH)


def ensure_peer_programs(names, install):
    """The paths of the peer's programs; runs scripts/install-deps --bench
    once when some are missing and `install` allows it."""
    found = {n: system_program(n) for n in names}
    missing = [n for n, p in found.items() if not p]
    if missing and install:
        note(f"{', '.join(missing)} missing: running scripts/install-deps --bench")
        subprocess.run([os.path.join(REPO, "scripts", "install-deps"), "--bench"], check=False)
        found = {n: system_program(n) for n in names}
        missing = [n for n, p in found.items() if not p]
    if missing:
        raise BenchError(f"{', '.join(missing)} not found: run scripts/install-deps --bench")
    return found


# Statistics -----------------------------------------------------------

def median(values):
    s = sorted(values)
    if not s:
        raise BenchError("no values to take a median of")
    mid = len(s) // 2
    return s[mid] if len(s) % 2 else (s[mid - 1] + s[mid]) / 2


def percentile(values, p):
    """Nearest rank: the smallest value that at least p of all values do not exceed."""
    s = sorted(values)
    if not s:
        raise BenchError("no values to take a percentile of")
    rank = max(1, -(-int(p * 1000) * len(s) // 1000))  # ceil(p * n) without floating error
    return s[min(rank, len(s)) - 1]


# Child processes ---------------------------------------------------------

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def die_with_parent():
    """preexec_fn: the child gets SIGTERM when this script ends, however it ends."""
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def end_process(proc, grace=3.0):
    """Terminates a child started by this script, then kills it if it lingers."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(timeout=grace)


def child_pids(pid):
    """Direct children of `pid`, from /proc."""
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name is in parentheses and may hold spaces.
        fields = stat[stat.rfind(b")") + 2:].split()
        if int(fields[1]) == pid:
            children.append(int(entry))
    return children


def cpu_seconds(pid):
    """CPU time (user + system) that process `pid` has used so far, all its
    threads. From the scheduler's nanosecond counts where the kernel keeps
    them, else from /proc/<pid>/stat in clock ticks."""
    total_ns = 0
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total_ns += int(f.read().split()[0])
        if total_ns > 0:
            return total_ns / 1e9
    except (OSError, ValueError, IndexError):
        pass
    with open(f"/proc/{pid}/stat", "rb") as f:
        stat = f.read()
    fields = stat[stat.rfind(b")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def free_loopback_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def monotonic_ns():
    """CLOCK_MONOTONIC, the clock the C++ bench programs stamp with (steady_clock)."""
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC)


def run_timed(argv, stdin_path=None, stdin=None, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL):
    """Runs a program to its end: (wall seconds, CPU seconds, exit status,
    peak RSS in KiB), the CPU time and peak from the kernel's own account
    of the child (wait4)."""
    f = open(stdin_path, "rb") if stdin_path else None
    try:
        start = monotonic_ns()
        proc = subprocess.Popen(argv, stdin=f if f else stdin, stdout=stdout, stderr=stderr,
                                preexec_fn=die_with_parent)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = (monotonic_ns() - start) / 1e9
        proc.returncode = os.waitstatus_to_exitcode(status)
    finally:
        if f:
            f.close()
    return wall, usage.ru_utime + usage.ru_stime, proc.returncode, usage.ru_maxrss
