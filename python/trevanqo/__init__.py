"""Trevanqo for Python: the GPS receiver component as typed classes.

    import trevanqo

    gps = trevanqo.GPS()              # Trevanqo.GPS from the registration store
    gps.CommPort = 3                  # TREVANQO_PORT_3=/dev/ttyUSB0 names the device
    gps.Enable()
    home = trevanqo.GPS_Reading()
    home.Latitude, home.Longitude = 51.4779, -0.0015
    for reading in gps.readings(timeout=60):
        print(reading.to_datetime(), reading.Distance_To(home, trevanqo.Distance_CityBlock))

GPS and GPS_Reading are generated from the type library: their properties
and methods carry the library's types, defaults and dispatch identifiers,
with units, ranges and errors in their docstrings (help(trevanqo.GPS)).
The enumerations are enum.IntEnum classes (GPS_MODE, Distance_Metric_Enum,
Time_Metric_Enum) whose members are module names too.

Events, four ways, all on GLib's default main context where the
component's serial input and heartbeat live:
  - gps.readings(timeout): a blocking iterator of reading snapshots that
    runs the loop inside;
  - gps.events(timeout): an asyncio iterator of NewReading, Unlocked and
    NoData objects; the asyncio loop watches GLib's descriptors itself;
  - gps.connect(handler) (or trevanqo.connect(gps, handler)): callbacks to
    the handler's NewReading(position), Unlocked() and NoData(), delivered
    while a loop runs: trevanqo.run(seconds), GLib.MainLoop().run() from
    python3-gi, or trevanqo.glib_on_asyncio() inside asyncio;
  - trevanqo.run(seconds): runs the loop for that long (run(0) handles
    what is ready now; Ctrl-C raises KeyboardInterrupt).
Use the objects, and run the loop, on the thread that created them.

CreateObject(progid) creates any registered class: a class the type
library describes comes back typed, any other as a late-bound
trevanqo.Object whose attributes are the object's members by name. Values:
Boolean is bool, Integer and Long int, Single and Double float, a Date a
float day count since 1899-12-30 (to_datetime() and from_datetime()
convert), String str, null and empty None. Any Python object with the
right attributes serves as a reading-like argument; its attributes are
read by name, each once per read. Failures raise AutomationError (hresult,
source, description); an unknown member raises MemberNotFoundError, also
an AttributeError.
"""

from ._trevanqo import (  # noqa: F401
    AutomationError,
    Connection,
    CreateObject,
    MemberNotFoundError,
    Method,
    Object,
    __version__,
    connect,
    run,
)
from ._forms import EPOCH, from_datetime, to_datetime  # noqa: F401
from ._asyncio_glib import glib_on_asyncio  # noqa: F401
from ._api import *  # noqa: F401,F403
from ._api import __all__ as _generated

__all__ = [
    "AutomationError", "Connection", "CreateObject", "MemberNotFoundError", "Method", "Object",
    "connect", "run", "glib_on_asyncio", "EPOCH", "from_datetime", "to_datetime",
    *_generated,
]
