"""The receiver's events as callbacks, delivered while trevanqo.run()
runs GLib's main loop.

    TREVANQO_PORT_1=/dev/ttyUSB0 python3 callbacks.py
"""

import trevanqo


class Handler:
    def __init__(self) -> None:
        self.fixes = 0

    def NewReading(self, position: trevanqo.GPS_Reading) -> None:
        self.fixes += 1
        print("fix", position.Latitude, position.Longitude, position.to_datetime().isoformat(), flush=True)

    def Unlocked(self) -> None:
        print("no fix", flush=True)

    def NoData(self) -> None:
        print("no data", flush=True)


gps = trevanqo.GPS()
gps.CommPort = 1
gps.Enable()
handler = Handler()
with gps.connect(handler):
    try:
        trevanqo.run(3600)
    except KeyboardInterrupt:
        pass
gps.Disable()
print(handler.fixes, "fixes")
