"""Prints each fix of the receiver on port 1, and how far it is from home.

    TREVANQO_PORT_1=/dev/ttyUSB0 python3 where_am_i.py
"""

import trevanqo

home = trevanqo.GPS_Reading()
home.Latitude, home.Longitude = 51.4779, -0.0015

gps = trevanqo.GPS()
gps.CommPort = 1  # the device TREVANQO_PORT_1 names
gps.Accept_Any_Talker = True  # $GNRMC of multi-constellation receivers too
gps.Enable()
try:
    for fix in gps.readings(timeout=60):
        miles = fix.Distance_To(home, trevanqo.Distance_GreatCircle)
        print(f"{fix.to_datetime():%H:%M:%S} {fix.Latitude:.5f} {fix.Longitude:.5f} {miles:.1f} mi from home")
except TimeoutError:
    print("no fix for a minute:", gps.Last_Port_Error or "is the receiver on?")
except KeyboardInterrupt:
    pass
finally:
    gps.Disable()
