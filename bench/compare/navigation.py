"""Navigation arithmetic: nanoseconds per call of each metric, typed
(bench_reading's own benchmarks) and late-bound (bench_compare_late_bound:
Invoke with a known dispatch identifier, and by name on every call).

Both programs run with Google Benchmark's repetitions, and the figure is
the median repetition's wall time per call.
"""

import json
import subprocess

import common

# bench_reading's names, in the order of the table, with a label for each.
METRICS = [
    ("BM_Distance_To/metric:1", "Distance_To, great circle"),
    ("BM_Distance_To/metric:2", "Distance_To, city block"),
    ("BM_Distance_To/metric:3", "Distance_To, naive Euclidean"),
    ("BM_Distance_To/metric:4", "Distance_To, naive city block"),
    ("BM_Bearing_To", "Bearing_To"),
    ("BM_Relative_Velocity", "Relative_Velocity"),
    ("BM_ETE/time:1", "ETE, rendezvous"),
    ("BM_ETE/time:2", "ETE, analytic max"),
    ("BM_ETE/time:3", "ETE, analytic average"),
    ("BM_ETE/time:4", "ETE, relative"),
    ("BM_VMG", "VMG"),
]
TYPED_FILTER = "^BM_(Distance_To/|Bearing_To$|Relative_Velocity$|ETE/|VMG$)"


def _medians(argv, repetitions, min_time):
    out = subprocess.run(argv + ["--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
                                 "--benchmark_report_aggregates_only=true", f"--benchmark_min_time={min_time}"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False, preexec_fn=common.die_with_parent)
    if out.returncode != 0:
        raise common.BenchError(f"{argv[0]} ended with status {out.returncode}")
    medians = {}
    for b in json.loads(out.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
            medians[b["run_name"]] = b["real_time"] * scale
    return medians


def run(bench_reading, bench_late_bound, repetitions, min_time):
    common.note("navigation: typed calls (bench_reading)")
    typed = _medians([bench_reading, f"--benchmark_filter={TYPED_FILTER}"], repetitions, min_time)
    common.note("navigation: late-bound calls (bench_compare_late_bound)")
    late = _medians([bench_late_bound], repetitions, min_time)
    rows = []
    for name, label in METRICS:
        if name not in typed or f"Invoke:{name}" not in late or f"ByName:{name}" not in late:
            raise common.BenchError(f"no figure for {name}: has a benchmark been renamed?")
        rows.append({"metric": label, "typed_ns": typed[name], "invoke_ns": late[f"Invoke:{name}"],
                     "by_name_ns": late[f"ByName:{name}"]})
    return {"repetitions": repetitions, "rows": rows}
