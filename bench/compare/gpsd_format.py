"""`trevanqo decode --format gpsd` against `gpsdecode -j`: the same
reports (TPV, SKY, GST) from every sentence, on the sample drive repeated.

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
    ours = [trevanqo, "decode", "--format", "gpsd", "-"]
    theirs = [gpsdecode, "-j"]
    with open(sample_path, "rb") as f:
        sample = f.read()
    check = {side: {k: _count(argv, sample, k.encode()) for k in ("TPV", "SKY")}
             for side, argv in (("trevanqo", ours), ("gpsdecode", theirs))}
    if not check["trevanqo"]["TPV"] or not check["gpsdecode"]["TPV"]:
        raise common.BenchError(f"a decoder produced no TPV: {check}")
    path = os.path.join(scratch, "drive-repeated-gpsd.nmea")
    size, sentences, copies = nmea_stream.write_repeated(path, sample, min_bytes)
    common.note(f"decode --format gpsd: {os.path.basename(sample_path)} x {copies} ({size / 1e6:.0f} MB)")
    try:
        result = decode_throughput.measure(f"sample drive x {copies}", path, size, sentences,
                                           {"trevanqo": ours, "gpsdecode": theirs}, runs)
    finally:
        os.unlink(path)
    return result, check
