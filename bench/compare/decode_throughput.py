"""Decoding throughput: `trevanqo decode --format json` and gpsd's own
decoder, `gpsdecode -j`, on the same files.

Each program reads the file on its standard input and writes its JSON to
/dev/null, so both pay for formatting their output but neither waits on a
reader. The runs alternate between the two programs, so that a change in
the machine's speed during the bench touches both alike. Reported: the
median wall time of the runs, as MB/s (10^6 bytes) and sentences/s
(lines that begin with "$"), and the ratio Trevanqo / gpsdecode.

Before the timed runs, one small run of each program has its output read
back, to show that both decode the input rather than reject it.

The floors run in the same turns on the same files: `wc -l`, and
bench_floor_lines, which reads in 64 KiB blocks and finds each LF with
memchr, the least work that any line-based decoder does.
"""

import os
import subprocess

import common
import nmea_stream


def _events(argv, data):
    out = subprocess.run(argv, input=data, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False).stdout
    return out.split(b"\n")


def check_decoders(trevanqo_argv, gpsdecode_argv, unit):
    """Counts, on one unit of input: RMC sentences offered, Trevanqo's
    NewReadings and Unlockeds, gpsdecode's TPV reports. Raises when either
    is silent."""
    rmc = sum(1 for line in unit.split(b"\n") if line.startswith(b"$GPRMC"))
    events = _events(trevanqo_argv, unit)
    readings = sum(1 for line in events if line.startswith(b'{"event":"NewReading"'))
    unlocked = sum(1 for line in events if line == b'{"event":"Unlocked"}')
    reports = sum(1 for line in _events(gpsdecode_argv, unit) if line.startswith(b'{"class":"TPV"'))
    if readings == 0 or reports == 0:
        raise common.BenchError(f"a decoder produced nothing: {readings} NewReadings, {reports} TPV reports")
    return {"rmc": rmc, "readings": readings, "unlocked": unlocked, "tpv": reports}


def measure(name, path, size, sentences, decoders, runs):
    """decoders: {label: argv}. Returns {label: {...figures}} plus the input's facts."""
    walls = {label: [] for label in decoders}
    ratios = {label: [] for label in decoders}  # Trevanqo's throughput over the label's, run by run
    cpus = {label: [] for label in decoders}
    for run in range(runs):
        for label, argv in decoders.items():
            wall, cpu, status, _ = common.run_timed(argv, stdin_path=path)
            if status != 0:
                raise common.BenchError(f"{label} ended with status {status} on {path}")
            walls[label].append(wall)
            cpus[label].append(cpu)
        for label in decoders:
            ratios[label].append(walls[label][-1] / walls["trevanqo"][-1])
        common.note(f"  {name} run {run + 1}/{runs}: " +
                    ", ".join(f"{label} {size / 1e6 / walls[label][-1]:.1f} MB/s" for label in decoders))
    result = {"input": name, "bytes": size, "sentences": sentences, "runs": runs}
    for label in decoders:
        wall = common.median(walls[label])
        result[label] = {"wall_s": wall, "cpu_s": common.median(cpus[label]),
                         "mb_per_s": size / 1e6 / wall, "sentences_per_s": sentences / wall,
                         "trevanqo_over": {"median": common.median(ratios[label]), "min": min(ratios[label]),
                                           "max": max(ratios[label])}}
    return result


def run(trevanqo, gpsdecode, floor_lines, scratch, min_bytes, runs, sample_path):
    """Every input, both decoders and both floors. Returns (results, check counts)."""
    trevanqo_argv = [trevanqo, "decode", "--format", "json", "-"]
    gpsdecode_argv = [gpsdecode, "-j"]
    decoders = {"trevanqo": trevanqo_argv, "gpsdecode": gpsdecode_argv,
                "wc -l": [common.system_program("wc"), "-l"], "read+memchr": [floor_lines]}

    with open(sample_path, "rb") as f:
        sample = f.read()
    one_minute = b"".join(b"".join(nmea_stream.TenHzStream().epoch(k)) for k in range(600))
    checks = {"sample": check_decoders(trevanqo_argv, gpsdecode_argv, sample),
              "ten_hz": check_decoders(trevanqo_argv, gpsdecode_argv, one_minute)}

    results = []
    drive = os.path.join(scratch, "drive-repeated.nmea")
    size, sentences, copies = nmea_stream.write_repeated(drive, sample, min_bytes)
    common.note(f"decoding: {os.path.basename(sample_path)} x {copies} ({size / 1e6:.0f} MB)")
    results.append(measure(f"sample drive x {copies}", drive, size, sentences, decoders, runs))
    os.unlink(drive)

    # The same drive as a saved log often has it, each line ended by LF
    # alone: decode reads those lines as CR LF ones, which must cost little.
    drive_lf = os.path.join(scratch, "drive-repeated-lf.nmea")
    size, sentences, copies = nmea_stream.write_repeated(drive_lf, sample.replace(b"\r\n", b"\n"), min_bytes)
    common.note(f"decoding: {os.path.basename(sample_path)} with LF-only lines x {copies} ({size / 1e6:.0f} MB)")
    results.append(measure(f"sample drive x {copies}, LF only", drive_lf, size, sentences, decoders, runs))
    os.unlink(drive_lf)

    ten_hz = os.path.join(scratch, "ten-hz.nmea")
    size, sentences, epochs = nmea_stream.write_ten_hz(ten_hz, min_bytes)
    hours = epochs / nmea_stream.EPOCHS_PER_SECOND / 3600
    common.note(f"decoding: 10 Hz stream, {hours:.1f} h ({size / 1e6:.0f} MB)")
    results.append(measure(f"10 Hz stream, {hours:.1f} h", ten_hz, size, sentences, decoders, runs))
    os.unlink(ten_hz)
    return results, checks
