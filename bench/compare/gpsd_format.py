"""`trevanqo decode --format gpsd` against `gpsdecode -j`: the same
reports (TPV, SKY, GST) from every sentence, on the sample drive repeated
and on the 10 Hz stream of decode_throughput.

Both read the file on stdin and write their JSON to /dev/null; the runs
alternate between them (decode_throughput.measure). Before the timed runs,
one copy's reports are counted on both sides, to show that they decode
the same epochs.
"""

import os

import common
import decode_throughput
import nmea_stream


def _count(argv, data, klass):
    lines = decode_throughput._events(argv, data)
    return sum(1 for line in lines if line.startswith(b'{"class":"' + klass + b'"'))


def run(trevanqo, gpsdecode, scratch, min_bytes, runs, sample_path):
    """The sample drive repeated and the 10 Hz stream, both decoders.
    Returns (results, check counts on one copy of the drive)."""
    ours = [trevanqo, "decode", "--format", "gpsd", "-"]
    theirs = [gpsdecode, "-j"]
    decoders = {"trevanqo": ours, "gpsdecode": theirs}
    with open(sample_path, "rb") as f:
        sample = f.read()
    check = {side: {k: _count(argv, sample, k.encode()) for k in ("TPV", "SKY")}
             for side, argv in decoders.items()}
    if not check["trevanqo"]["TPV"] or not check["gpsdecode"]["TPV"]:
        raise common.BenchError(f"a decoder produced no TPV: {check}")
    results = []
    path = os.path.join(scratch, "drive-repeated-gpsd.nmea")
    size, sentences, copies = nmea_stream.write_repeated(path, sample, min_bytes)
    common.note(f"decode --format gpsd: {os.path.basename(sample_path)} x {copies} ({size / 1e6:.0f} MB)")
    try:
        results.append(decode_throughput.measure(f"sample drive x {copies}", path, size, sentences, decoders, runs))
    finally:
        os.unlink(path)
    # The 10 Hz stream has a TPV and a SKY of eleven satellites for every
    # six sentences: the most reports per byte of input.
    path = os.path.join(scratch, "ten-hz-gpsd.nmea")
    size, sentences, epochs = nmea_stream.write_ten_hz(path, min_bytes)
    hours = epochs / nmea_stream.EPOCHS_PER_SECOND / 3600
    common.note(f"decode --format gpsd: 10 Hz stream, {hours:.1f} h ({size / 1e6:.0f} MB)")
    try:
        results.append(decode_throughput.measure(f"10 Hz stream, {hours:.1f} h", path, size, sentences, decoders, runs))
    finally:
        os.unlink(path)
    return results, check
