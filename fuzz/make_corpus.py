#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Seeds come from the sample drives (split into small pieces) and from the
texts the test suites feed the receiver, the reading and the settings
parser, wrapped in each target's input layout (see the comment at the top
of each target). The late-bound targets get scripts that call every member
once with its natural arguments, and a few sequences a host would run.

Run it again after the samples or the tests change; its output is
committed, and it writes the same files every time.
"""
import hashlib
import pathlib
import re
import shutil
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def unescape(text):
    """The bytes of a C string literal's body."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out += c.encode()
            i += 1
            continue
        n = text[i + 1]
        i += 2
        if n == "x":
            digits = re.match(r"[0-9a-fA-F]{1,2}", text[i:]).group(0)
            out.append(int(digits, 16))
            i += len(digits)
        elif n in "01234567":
            digits = re.match(r"[0-7]{1,3}", text[i - 1:]).group(0)
            out.append(int(digits, 8))
            i += len(digits) - 1
        else:
            out += {"r": b"\r", "n": b"\n", "t": b"\t", "0": b"\0"}.get(n, n.encode())
    return bytes(out)


def literals(paths, keep):
    found = []
    for path in sorted(paths):
        for body in LITERAL.findall(path.read_text(errors="replace")):
            data = unescape(body)
            if keep(data) and data not in found:
                found.append(data)
    return found


def sample_lines(name):
    return (ROOT / "samples" / name).read_bytes().split(b"\r\n")


def pieces(lines, count, length):
    """`count` runs of `length` lines spread evenly over `lines`."""
    step = max(1, (len(lines) - length) // count)
    return [b"\r\n".join(lines[i:i + length]) + b"\r\n" for i in range(0, step * count, step)]


def write(target, seeds):
    folder = CORPUS / target
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for seed in seeds:
        (folder / hashlib.sha1(seed).hexdigest()[:16]).write_bytes(seed)
    print(f"{target}: {len(seeds)} seeds")


# framing: options byte, count of size bytes - 1, size bytes, stream.
def framing_input(stream, any_talker=False, sizes=(255,), extra_options=0):
    options = int(any_talker) | extra_options
    return bytes([options, len(sizes) - 1, *sizes]) + stream


def framing_seeds():
    seeds = []
    chunkings = [(255,), (0,), (6, 40, 200), (244,), (3, 0, 17, 250, 1)]
    for i, piece in enumerate(pieces(sample_lines("drive-raleigh.nmea"), 24, 12)):
        seeds.append(framing_input(piece, sizes=chunkings[i % len(chunkings)], extra_options=(i % 16) * 2))
    for i, piece in enumerate(pieces(sample_lines("drive-short-gn.nmea"), 8, 12)):
        seeds.append(framing_input(piece, any_talker=True, sizes=chunkings[i % len(chunkings)]))
    tests = ROOT / "tests" / "receiver"
    sentences = literals(tests.glob("*.cpp"), lambda d: b"$" in d)
    for i in range(0, len(sentences), 8):
        stream = b"".join(s if s.endswith(b"\n") else s + b"\r\n" for s in sentences[i:i + 8])
        seeds.append(framing_input(stream, any_talker=i % 16 == 0, sizes=(0, 9, 255)))
    rmc = b"$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*71\r\n"
    seeds += [
        framing_input(b"x" * 5000 + b"\r\n" + rmc, sizes=(250, 7)),   # an overlong line, then a good one
        framing_input(rmc.replace(b"\r\n", b"\n") * 4 + b"\r\n" + rmc),  # LF only
        framing_input(rmc.replace(b"\r\n", b"\n") * 900, sizes=(199,)),  # 60 KB of LF-only lines
        framing_input(rmc.replace(b"\r\n", b"\r") * 4 + b"\r\n" + rmc),  # CR only
        framing_input(b"\0\xff\x80$GPRMC\0,\xe9\r\n" + rmc, sizes=(2,)),  # NUL and high bytes
        framing_input(rmc * 3, sizes=(0,)),                            # split at every byte
        framing_input(b"$GPRMC,999999,A,9999.999,N,99999.999,E,1e5,-1,321399,,\r\n" + rmc),
    ]
    # A receiver of today standing still, then without a fix: null fields,
    # with Accept_Null_Fields (64) and without, any talker or not.
    still = (b"$GNRMC,171926.00,A,4404.14063,N,12118.85163,W,0.117,,180315,,,A*79\r\n"
             b"$GNRMC,171927.00,A,4404.14063,N,12118.85163,W,,,180315,,,A*51\r\n"
             b"$GPRMC,171928.00,A,4404.14063,N,12118.85163,W,,x,180315,,,A\r\n"
             b"$GPRMC,,V,,,,,,,,,,N*53\r\n$GNRMC,,V,,,,,,,,,,N*4D\r\n$GPRMC,,A,,,,,,,,,,N\r\n")
    for options in (64, 65, 1, 64 | 16):
        seeds.append(framing_input(still, sizes=(6, 40, 200), extra_options=options))
    return seeds


def load_from_nmea_seeds():
    seeds = []
    tests = ROOT / "tests" / "reading"
    for text in literals(tests.glob("*.cpp"), lambda d: d.count(b",") >= 5):
        seeds += [b"\0" + text, b"\1" + text]
    for line in sample_lines("drive-raleigh.nmea")[40:52]:
        fields = line.split(b",")
        if line.startswith(b"$GPRMC") and len(fields) > 9:
            loadable = b",".join([b"1", fields[3], fields[5], fields[7], fields[8], b"37622.5", b"1"])
            seeds += [b"\0" + loadable, b"\2" + line, b"\1" + loadable.replace(b".", b",")]
    return seeds


def settings_seeds():
    tests = [ROOT / "tests" / "platform" / "serial_line_settings_test.cpp",
             ROOT / "tests" / "receiver" / "receiver_port_test.cpp"]
    texts = literals(tests, lambda d: d.count(b",") in (2, 3, 4) and len(d) < 40)
    return [b"\n".join(texts[i:i + 6]) for i in range(0, len(texts), 6)]


def members(source, array):
    """(name, kind) of each member of a type-information array, in order."""
    text = (ROOT / source).read_text()
    body = text[text.index(array):]
    body = body[:body.index("};")]
    return re.findall(r'\{"(\w+)", [\w:]+, (\w+)', body)


# Values of dispatch_fuzzing.cpp: (tag, payload).
def odd(pick):
    return bytes([14, pick])


def text(data):
    return bytes([7, len(data)]) + data


def pool_object(index):
    return bytes([10, index])


def single(x):
    return bytes([4]) + struct.pack("<f", x)


def call(member_index, args, flags_choice=0):
    """An invoke_from_input script: member, flags, natural count, values."""
    out = bytes([member_index, flags_choice, 0])
    for value in args:
        out += bytes([1]) + value
    if args:
        out += bytes([0])  # an arguments array
    return out + bytes([0])  # a result wanted


def reading_seeds():
    seeds = []
    reading = members("reading/reading_type_info.cpp", "MEMBERS[]")
    natural = {
        "Bearing_To": [[pool_object(1)], [pool_object(2)], [pool_object(0)]],
        "Distance_To": [[pool_object(1), odd(20)], [pool_object(2), bytes([3, 9, 0, 0, 0])]],
        "Relative_Velocity": [[pool_object(1), single(0), single(0)]],
        "Relative_Motion_Components": [[pool_object(1), single(0), single(0)]],
        "ETE": [[pool_object(1), odd(20), odd(20)], [pool_object(2), odd(21), odd(20)]],
        "VMG": [[pool_object(1)]],
        "Copy_To": [[pool_object(1)], [pool_object(3)]],
        "Equals": [[pool_object(1)], [pool_object(0)], [bytes([1])]],
        "Load_from_NMEA": [[text(b"7,35.5,-78.25,12.5,180,37622.5,1")], [odd(10)]],
    }
    for index, (name, kind) in enumerate(reading):
        arg_lists = natural.get(name, [[]] if kind != "LET" else [[odd(7)], [text(b"35.5")], [bytes([1])]])
        for args in arg_lists:
            # step: invoke on reading 0; then a put-and-get and a lookup
            seeds.append(bytes([0, 0]) + call(index, args) + bytes([6, 0, 0, 1]) + odd(7) + bytes([7, 1, index, 0x55, 1]))
    return seeds


def gps_seeds():
    gps = members("component/gps_type_info.cpp", "GPS_MEMBERS[]")
    index = {(name, kind): i for i, (name, kind) in enumerate(gps)}

    def invoke(name, kind, args=()):
        return bytes([0]) + call(index[(name, kind)], list(args))

    deliver = lambda sentence: bytes([8, sentence])
    tick = bytes([9, 0])
    advise = bytes([13, 1])
    enable = invoke("Enable", "Method")
    seeds = [
        enable,
        advise + enable + deliver(0) + deliver(1) + deliver(2) + deliver(6) + tick * 6,
        advise + invoke("Mode", "PropertyPut", [odd(20)]) + enable + tick * 6 + invoke("Current_Reading", "Method"),
        invoke("Settings", "PropertyPut", [text(b"9600,e,7,2")]) + invoke("CommPort", "PropertyPut", [bytes([2, 3, 0])]) +
        enable + invoke("Settings", "PropertyGet") + invoke("CommPort", "PropertyGet"),
        invoke("Show_GUI", "Method") + bytes([12, 0, 12, 1, 12, 2, 12, 3]) + invoke("Hide_GUI", "Method"),
        invoke("Accept_Any_Talker", "PropertyPut", [bytes([8, 1])]) + advise + enable + deliver(2) + bytes([10]),
        bytes([11, 2, 1]) + enable + invoke("Last_Port_Error", "PropertyGet") + bytes([11, 5]) + enable,
        advise + advise + enable + deliver(0) + bytes([13, 0, 0]) + deliver(3) + deliver(4) + deliver(5),
    ]
    for i, (name, kind) in enumerate(gps):
        seeds.append(bytes([0]) + call(i, [odd(20)] if kind == "PropertyPut" else []))
    return seeds


# daemon_request: 0 then a client line as it is, or command choices.
def daemon_request_seeds():
    tests = [ROOT / "tests" / "tools" / "daemon_protocol_test.cpp", ROOT / "tests" / "serve" / "test_clients.py"]
    lines = literals(tests, lambda d: d.startswith(b"?"))
    return [b"\0" + line for line in lines] + [b"\1" + bytes(range(8)), b"\2" + bytes([0, 9, 18, 27, 36, 45, 54, 63])]


# network_address: the device text.
def network_address_seeds():
    tests = [ROOT / "tests" / "platform" / "network_port_test.cpp"]
    return literals(tests, lambda d: b"://" in d or (b":" in d and len(d) < 60))


# writers: four Singles, a Date and a Boolean byte.
def writers_seeds():
    nan, inf = float("nan"), float("inf")
    rows = [(35.733864, -78.74778, 12.3, 180.0, 36892.52, 1), (0, 0, 0, 0, 37622.0, 0),
            (-33.772, 151.20099, 0.02, 12.5, 36525.99999, 1), (nan, inf, -inf, -0.0, 1e39, 1),
            (90, -180, 1e30, 359.99, -657434.0, 0), (1e-45, -1e-45, 3.4e38, 1.0, nan, 1)]
    return [struct.pack("<ffffdB", *row) for row in rows]


# explain: the options byte, then a log.
def explain_seeds():
    seeds = [b"\0" + piece for piece in pieces(sample_lines("drive-raleigh.nmea"), 4, 12)]
    tests = ROOT / "tests" / "receiver"
    for text in literals([tests / "decode_command_test.cpp"], lambda d: d.startswith(b"$")):
        seeds += [b"\0" + text + b"\r\n", b"\3" + text]
    seeds.append(b"\0$GPRMC,12\x1b]0;t\x07,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*48\r$GPGGA,\x9b2J*00")
    return seeds


if __name__ == "__main__":
    write("framing", framing_seeds())
    write("load_from_nmea", load_from_nmea_seeds())
    write("settings", settings_seeds())
    write("invoke_reading", reading_seeds())
    write("invoke_gps", gps_seeds())
    write("daemon_request", daemon_request_seeds())
    write("network_address", network_address_seeds())
    write("writers", writers_seeds())
    write("explain", explain_seeds())
