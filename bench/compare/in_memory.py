"""The receiver in memory against memchr over the same bytes:
bench_receiver's FrameAndDecode (framer, checksum and RMC decoding),
Receiver (the whole receiver through the text-feed control, display and
events included) and MemchrLines (memchr to each LF and nothing else), on
its mixed stream of about 1 MiB in 512-byte chunks. The repetitions of the
three are interleaved at random, so that a drift of the machine's speed
touches each alike; each repetition's MB/s is set against the median of
MemchrLines.
"""

import json
import subprocess

import common

BENCHMARKS = ("FrameAndDecode", "Receiver", "MemchrLines")


def run(program, repetitions, min_time):
    out = subprocess.run([program, f"--benchmark_filter=^({'|'.join(BENCHMARKS)})$",
                          f"--benchmark_repetitions={repetitions}", f"--benchmark_min_time={min_time}",
                          "--benchmark_enable_random_interleaving=true", "--benchmark_format=json"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
    runs = {name: [] for name in BENCHMARKS}
    allocations = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"] if "run_name" in b else b["name"]
        name = name.split("/")[0]
        if name in runs:
            runs[name].append(b["bytes_per_second"] / 1e6)
            allocations[name] = b.get("allocs/sentence", 0.0)
    floor = common.median(runs["MemchrLines"])
    result = {"repetitions": repetitions, "floor_mb_s": floor, "rows": []}
    for name in BENCHMARKS:
        shares = [x / floor for x in runs[name]]
        result["rows"].append({"name": name, "mb_s": common.median(runs[name]), "min": min(runs[name]),
                               "max": max(runs[name]), "share": common.median(shares),
                               "share_min": min(shares), "share_max": max(shares),
                               "allocations": allocations.get(name, 0.0)})
    return result
