"""A user's script: follow a GPS receiver on a serial port and print where
it is, relative to a place of the script's own.

The test suite runs it as a user would, with a pseudo-terminal standing in
for the receiver: it assigns the terminal to port 7, enables the port,
writes one recommended-minimum sentence into the terminal and waits on the
GLib main loop for NewReading.
"""

import os
import sys

from gi.repository import GLib

import trevanqo

SENTENCE_BODY = "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"


def with_checksum(body):
    checksum = 0
    for byte in body.encode("ascii"):
        checksum ^= byte
    return "$%s*%02X\r\n" % (body, checksum)


class Home:
    """Any object with a Latitude and a Longitude serves as a reading."""

    Latitude = 51.4779
    Longitude = -0.0015


def main():
    receiver_end, port_end = os.openpty()
    os.environ["TREVANQO_PORT_7"] = os.ttyname(port_end)

    gps = trevanqo.CreateObject("Trevanqo.GPS")
    gps.CommPort = 7
    gps.Enable()

    loop = GLib.MainLoop()
    readings = []

    class Handler:
        def NewReading(self, position):
            readings.append(position)
            print("NewReading", repr(position.Latitude), repr(position.Longitude))
            print("Distance_To home:", repr(position.Distance_To(Home())))
            print(position.XML)
            loop.quit()

    connection = trevanqo.connect(gps, Handler())
    os.write(receiver_end, with_checksum(SENTENCE_BODY).encode("ascii"))

    GLib.timeout_add_seconds(20, loop.quit)  # in case the reading never comes
    loop.run()
    connection.disconnect()
    if not readings:
        sys.exit("no NewReading; the port says: %r" % gps.Last_Port_Error)
    gps.Disable()


if __name__ == "__main__":
    main()
