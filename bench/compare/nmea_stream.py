"""The benches' input streams: a 10 Hz receiver's output, and the sample
drive repeated to a size.

The 10 Hz stream is what a multi-rate GPS receiver sends at 115200 baud:
each tenth of a second an RMC, a GGA, a GSA and three GSV sentences, in
that order, every one with its checksum and CR LF. The fix drives north-
east at 30 knots from 35 44.0320' N, 078 44.8670' W, starting 2024-06-14
12:00:00.0 UTC; time stamps carry hundredths (hhmmss.ss), and the date
turns at midnight. The signal strengths in the GSV sentences vary from
fix to fix, from a fixed cycle, so consecutive epochs differ.

An epoch is about 400 bytes: 10 epochs a second fill 35% of a 115200-baud
line.
"""

import datetime
import math

SENTENCES_PER_EPOCH = 6
EPOCHS_PER_SECOND = 10
START = datetime.datetime(2024, 6, 14, 12, 0, 0)
START_LAT_MIN = 35 * 60 + 44.0320    # minutes of arc, north
START_LON_MIN = -(78 * 60 + 44.8670)  # minutes of arc, east positive
SPEED_KN = 30.0
COURSE_DEG = 45.0

_SATELLITES = [(2, 68, 312), (5, 24, 48), (7, 12, 275), (9, 51, 121), (13, 33, 203), (15, 8, 160),
               (18, 77, 27), (20, 41, 90), (25, 19, 336), (29, 56, 240), (30, 5, 12)]
_GSA = "GPGSA,A,3,02,07,09,13,18,20,25,29,,,,,1.7,1.0,1.4"


def checksum(body):
    """XOR of the bytes between "$" and "*"."""
    value = 0
    for b in body:
        value ^= b
    return value


def sentence(body):
    """The whole sentence for `body` (text between "$" and "*"), as bytes."""
    data = body.encode("ascii")
    return b"$%s*%02X\r\n" % (data, checksum(data))


def _gsv_cycle(length=16):
    """`length` sets of the three GSV sentences, signal strengths varied."""
    cycle = []
    for k in range(length):
        parts = []
        for page in range(3):
            fields = [f"GPGSV,3,{page + 1},{len(_SATELLITES):02d}"]
            for i, (prn, el, az) in enumerate(_SATELLITES[page * 4:page * 4 + 4]):
                snr = 25 + (prn * 7 + k * (i + 3)) % 24
                fields.append(f"{prn:02d},{el:02d},{az:03d},{snr:02d}")
            parts.append(sentence(",".join(fields)))
        cycle.append(parts)
    return cycle


def _angle(minutes, degree_digits, positive, negative):
    """ddmm.mmmm (or dddmm.mmmm) and its hemisphere, from signed minutes."""
    hemisphere = positive if minutes >= 0 else negative
    minutes = abs(minutes)
    degrees = int(minutes // 60)
    rest = minutes - degrees * 60
    text = f"{degrees:0{degree_digits}d}{rest:07.4f}"
    return text, hemisphere


class TenHzStream:
    """Epoch k of the stream, as a list of SENTENCES_PER_EPOCH sentences."""

    def __init__(self, start_offset_s=0):
        self._gsv = _gsv_cycle()
        self._gsa = sentence(_GSA)
        self._offset_ds = int(start_offset_s * EPOCHS_PER_SECOND)
        step_min = SPEED_KN / 3600 / EPOCHS_PER_SECOND  # nautical miles an epoch: minutes of latitude
        self._dlat = step_min * math.cos(math.radians(COURSE_DEG))
        self._dlon_base = step_min * math.sin(math.radians(COURSE_DEG))
        self._dates = {}

    def time_of(self, k):
        """(hhmmss.ss, ddmmyy, milliseconds of the day) of epoch k."""
        ds = self._offset_ds + k
        day, ds_of_day = divmod(ds, 86400 * EPOCHS_PER_SECOND)
        date = self._dates.get(day)
        if date is None:
            date = (START + datetime.timedelta(days=day)).strftime("%d%m%y")
            self._dates[day] = date
        ds_of_day += (START.hour * 3600 + START.minute * 60 + START.second) * EPOCHS_PER_SECOND
        ds_of_day %= 86400 * EPOCHS_PER_SECOND
        seconds, tenths = divmod(ds_of_day, EPOCHS_PER_SECOND)
        hh, rest = divmod(seconds, 3600)
        mm, ss = divmod(rest, 60)
        return f"{hh:02d}{mm:02d}{ss:02d}.{tenths}0", date, ds_of_day * 100

    def epoch(self, k):
        hhmmss, ddmmyy, _ = self.time_of(k)
        step = self._offset_ds + k
        lat_min = START_LAT_MIN + self._dlat * step
        lon_min = START_LON_MIN + self._dlon_base * step / math.cos(math.radians(lat_min / 60))
        lat, ns = _angle(lat_min, 2, "N", "S")
        lon, ew = _angle(lon_min, 3, "E", "W")
        rmc = sentence(f"GPRMC,{hhmmss},A,{lat},{ns},{lon},{ew},{SPEED_KN:05.1f},{COURSE_DEG:05.1f},{ddmmyy},,,A")
        gga = sentence(f"GPGGA,{hhmmss},{lat},{ns},{lon},{ew},1,08,1.0,105.0,M,-33.1,M,,")
        return [rmc, gga, self._gsa, *self._gsv[k % len(self._gsv)]]


def write_ten_hz(path, min_bytes):
    """Writes whole epochs of the 10 Hz stream until the file holds at least
    `min_bytes`. Returns (bytes, sentences, epochs)."""
    stream = TenHzStream()
    size = epochs = 0
    with open(path, "wb") as f:
        batch = []
        while size < min_bytes:
            data = b"".join(stream.epoch(epochs))
            batch.append(data)
            size += len(data)
            epochs += 1
            if len(batch) == 4096:
                f.write(b"".join(batch))
                batch.clear()
        f.write(b"".join(batch))
    return size, epochs * SENTENCES_PER_EPOCH, epochs


def count_sentences(data):
    """Lines that begin with "$": the sentences a decoder is offered."""
    return sum(1 for line in data.split(b"\n") if line.startswith(b"$"))


def write_repeated(path, unit, min_bytes):
    """Writes `unit` (bytes) as often as it takes to reach `min_bytes`.
    Returns (bytes, sentences, copies)."""
    copies = max(1, -(-min_bytes // len(unit)))
    with open(path, "wb") as f:
        for _ in range(copies):
            f.write(unit)
    return copies * len(unit), copies * count_sentences(unit), copies
