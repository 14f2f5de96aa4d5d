"""The words of the typed Python classes that the type library has no room
for: what each member means, its units and ranges, and the errors it
raises. Names, kinds, types, parameters, defaults and order come from the
type library itself (generate_api.py reads what `trevanqo typeinfo`
prints); the generator refuses a member documented here that the library
lacks, and one of the library's that has no words here, so the two cannot
drift apart.
"""

OVERFLOW = "AutomationError 0x800A0006 (overflow)"
INVALID_METRIC = ('AutomationError 0x80040201 "An Invalid Metric Type was specified" '
                  '(source "GPS_Reading Object")')
NOT_SUPPORTED = ("AutomationError 0x800A01B6 (MemberNotFoundError) when `A` lacks a "
                 "property that the call reads")

CLASSES = {
    "GPS": """A GPS receiver on a serial port (ProgID Trevanqo.GPS).

GPS() creates it through the registration store, as CreateObject does.
The position properties are those of the live reading: the last locked
RMC sentence's, the defaults of a new GPS_Reading before the first one.
Reading them loads nothing; the first port or window member (Enable,
Disable, CommPort, Settings, Show_GUI, Hide_GUI) loads the receiver:
normal mode, port 1, "4800,N,8,1", closed, heartbeat running.

Events come four ways: connect(handler) with methods NewReading(position),
Unlocked() and NoData(); the blocking iterator readings(); the asyncio
iterator events(); and trevanqo.run() or any GLib main loop to deliver
them. The component is single-threaded: use it, and run the loop, on the
thread that created it.""",
    "GPS_Reading": """One position reading (ProgID Trevanqo.GPS_Reading).

GPS_Reading() creates one through the registration store with the
defaults: Id -1, position, speed and direction 0, GMT 2003-01-01 00:00:00
UTC, Locked False. Every quantity is a 32-bit float; nothing is validated.
The other reading `A` of the navigation methods is any object with the
properties the method reads, by name at call time: a GPS_Reading, a GPS,
or an object of your own.

to_datetime(), as_dict() and to_json() give its values in Python's own
forms.""",
}

EVENTS = {
    "NewReading": "A locked RMC sentence was decoded. `Position` is the receiver's live reading, "
                  "updated in place by later sentences.",
    "Unlocked": "An RMC sentence without a fix was decoded (or another sentence right after NoData).",
    "NoData": "Raised every 15 seconds while no RMC sentence has been decoded for more than 60 seconds.",
}

ENUMS = {
    "GPS_MODE": "The receiver's mode (GPS.Mode).",
    "Distance_Metric_Enum": "How GPS_Reading.Distance_To measures a distance.",
    "Time_Metric_Enum": "Which closing speed GPS_Reading.ETE divides the distance by.",
}

ENUM_MEMBERS = {
    "GPS_MODE_NORMAL": "decode the serial port's sentences",
    "GPS_MODE_SIMULATOR": "decode a fixed sentence every 15 seconds instead",
    "Distance_GreatCircle": "spherical law of cosines on colatitudes",
    "Distance_CityBlock": "north and east legs, the east one scaled by the cosine of this latitude",
    "Distance_NaiveEuclidean": "straight line in the plane of degrees",
    "Distance_NaiveCityBlock": "north and east legs in the plane of degrees",
    "Time_Rendezvous": "the two readings' speeds added",
    "Time_AnalyticMax": "the larger signed component of the relative motion, taken as degrees per hour",
    "Time_AnalyticAvg": "the mean of the two components of the relative motion, converted the same way",
    "Time_Relative": "the speed of Relative_Velocity, the relative motion's own",
}

# A reading's values, as a GPS_Reading holds them and a GPS shows the live
# reading's.
_POSITION = {
    "Latitude": "latitude in decimal degrees, north positive (-90 to 90 from a receiver).",
    "Longitude": "longitude in decimal degrees, east positive (-180 to 180 from a receiver).",
    "Speed": "speed over ground as the receiver reports it: knots from RMC, never converted.",
    "Direction": "course over ground in compass degrees clockwise from true north (0 to 360).",
    "GMT": ("UTC time of the fix as a Date: a float day count since 1899-12-30 00:00 "
            "(to_datetime() turns it into a datetime). Default 37622.0, 2003-01-01."),
}


def _sentence(text):
    return text[0].upper() + text[1:]


MEMBERS = {
    "GPS": {
        **{name: "The live reading's " + text for name, text in _POSITION.items()},
        "Last_NMEA_Sentence": "The last sentence framed from the port, without its CR LF; empty at first.",
        "Locked": "True when the last decoded RMC reported a valid fix; kept when data stops.",
        "Mode": ("GPS_MODE_NORMAL (0) or GPS_MODE_SIMULATOR (1); any 16-bit value is stored and "
                 "all but 1 act as normal. The load resets it to normal, so set it after Enable. "
                 "Raises " + OVERFLOW + " outside -32768..32767."),
        "Current_Reading": "A new GPS_Reading holding a copy of the live reading (Id -1): a snapshot.",
        "Enable": ("Opens the port (loading the receiver first). A failed open raises nothing: "
                   "Last_Port_Error says why, and NoData follows a minute later."),
        "Disable": "Closes the port.",
        "Show_GUI": "Shows the monitor window \"GPS Monitor\" (where there is a display).",
        "Hide_GUI": "Hides the monitor window.",
        "Settings": ('The line settings "baud,parity,data,stop", default "4800,N,8,1" '
                     "(parity N, E, O, M or S; 5 to 8 data bits; 1 or 2 stop bits). "
                     "No effect on a network port."),
        "CommPort": ("The port number, default 1. TREVANQO_PORT_<n> names its device "
                     "(/dev/ttyUSB0, tcp://HOST:PORT, udp://ADDR:PORT, gpsd://HOST:PORT)."),
        "Accept_Any_Talker": "Decode the RMC of any talker ($GNRMC, $GLRMC ...), not only $GPRMC. Default False.",
        "Last_Port_Error": "Why the port last failed to open or closed, empty when it did not.",
        "Accept_Null_Fields": ("Take NMEA's empty speed, course or time fields as \"not available\" "
                               "and keep the old value, rather than ignoring the sentence. Default False."),
    },
    "GPS_Reading": {
        **{name: _sentence(text) for name, text in _POSITION.items()},
        "Id": "Identifier of the reading, -1 for none; only Load_from_NMEA sets it.",
        "Locked": "True when the receiver reported a valid fix.",
        "Bearing_To": ("Compass bearing in degrees (0 to 360) from this reading to `A`, in the plane "
                       "of degrees. Raises " + NOT_SUPPORTED + "."),
        "Distance_To": ("Distance to `A` in statute miles (1 degree of arc = 69.0939773 mi) under "
                        "`theMetric`: 0 between identical positions, under the great circle too (where "
                        "rounding would take the arccosine beyond 1). Raises " + INVALID_METRIC +
                        " for a metric outside 1..4, and " + NOT_SUPPORTED + "."),
        "Relative_Velocity": ("The motion of `A` as seen from this reading, as (Speed, Direction): "
                              "in the unit of Speed and compass degrees. Raises " + NOT_SUPPORTED + "."),
        "Relative_Motion_Components": ("The motion of `A` as seen from this reading, as its north and "
                                       "east components (Latitude_Rate, Longitude_Rate), in the unit "
                                       "of Speed. Raises " + NOT_SUPPORTED + "."),
        "ETE": ("Estimated time en route to `A` in whole seconds: the distance under "
                "`aDistanceMetric` over the closing speed under `aTimeMetric`; 100000 when the "
                "closing speed is not positive. Raises " + INVALID_METRIC + " for a metric outside "
                "its enumeration, " + OVERFLOW + " beyond 32 bits."),
        "VMG": ("Velocity made good towards `A` along the bearing, in the unit of Speed: negative "
                "while closing. Raises " + NOT_SUPPORTED + "."),
        "Copy_To": ("Puts Latitude, Longitude, Direction, Speed, GMT and Locked into `Destination`, "
                    "any object with those properties (not Id)."),
        "Equals": "True when the six values of `other_reading` equal this reading's (Id aside).",
        "Load_from_NMEA": ("Loads seven comma-separated numbers: Id, Latitude, Longitude, Speed, "
                           "Direction, GMT as a day count, Locked. Changes nothing and returns False "
                           "unless all of them read."),
        "XML": "The reading's values as a small XML text, numbers and dates in the user's locale.",
    },
}

# The Python type of each Variant parameter, by method and parameter: the
# properties the method reads of it (trevanqo/_forms.py defines the kinds).
VARIANT_PARAMETERS = {
    ("Bearing_To", "A"): "ReadingLike",
    ("Distance_To", "A"): "ReadingLike",
    ("Relative_Velocity", "A"): "MovingReadingLike",
    ("Relative_Motion_Components", "A"): "MovingReadingLike",
    ("ETE", "A"): "MovingReadingLike",
    ("VMG", "A"): "MovingReadingLike",
    ("Equals", "other_reading"): "WholeReadingLike",
    ("Copy_To", "Destination"): "object",
}

# How a docstring names each kind.
VARIANT_WORDS = {
    "ReadingLike": "a reading-like object (Latitude, Longitude)",
    "MovingReadingLike": "a reading-like object (Latitude, Longitude, Speed, Direction)",
    "WholeReadingLike": "a reading-like object with the six values",
    "object": "any object",
}

# By-reference parameters that a method writes and never reads: a Python
# call leaves them out and gets them back, in this order, as a tuple.
OUTPUTS = {
    ("GPS_Reading", "Relative_Velocity"): ("Speed", "Direction"),
    ("GPS_Reading", "Relative_Motion_Components"): ("Latitude_Rate", "Longitude_Rate"),
}
