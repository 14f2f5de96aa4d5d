"""The component through the script host: Trevanqo.GPS and
Trevanqo.GPS_Reading from libtrevanqo.so, registered with `trevanqo register`."""

import datetime
import os
import struct
import subprocess
import time

import pytest

import trevanqo
from codes import CO_E_CLASSSTRING, INVALID_METRIC, OBJECT_DOESNT_SUPPORT, OVERFLOW
from conftest import register_component
from follow_gps import with_checksum


def single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


class Reading:
    def __init__(self, **values):
        self.__dict__.update(values)


def test_both_classes_by_progid(component):
    reading = trevanqo.CreateObject("Trevanqo.GPS_Reading")
    assert (reading.Id, reading.Latitude, reading.GMT, reading.Locked) == (-1, 0.0, 37622.0, False)
    gps = trevanqo.CreateObject("Trevanqo.GPS")
    assert (gps.Latitude, gps.GMT, gps.Locked, gps.Mode, gps.Last_NMEA_Sentence) == (0.0, 37622.0, False, 0, "")
    # The type library's classes come back typed, whoever creates them.
    assert (type(reading), type(gps)) == (trevanqo.GPS_Reading, trevanqo.GPS)
    snapshot = gps.Current_Reading()
    assert isinstance(snapshot, trevanqo.GPS_Reading) and isinstance(snapshot, trevanqo.Object) and snapshot.Id == -1
    assert snapshot != gps.Current_Reading()  # a new reading each time
    # ProgIDs are matched in any case, as automation hosts match them.
    assert trevanqo.CreateObject("trevanqo.gps").Last_NMEA_Sentence == ""
    assert trevanqo.CreateObject("TREVANQO.GPS_READING").Id == -1


def test_registration_and_unregistration(component, tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path))
    register_component(component)
    trevanqo.CreateObject("Trevanqo.GPS")
    trevanqo.CreateObject("Trevanqo.GPS_Reading")
    tool = os.environ.get("TREVANQO_TOOL")
    if not tool:
        pytest.skip("the trevanqo tool is not built")
    done = subprocess.run([tool, "unregister", component], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    for progid in ["Trevanqo.GPS", "Trevanqo.GPS_Reading"]:
        with pytest.raises(trevanqo.AutomationError) as caught:
            trevanqo.CreateObject(progid)
        assert caught.value.hresult == CO_E_CLASSSTRING


# (T, A, Relative_Motion_Components, Relative_Velocity), readings as
# (Latitude, Longitude, Speed, Direction).
RELATIVE_MOTION = [
    ((0, 0, 10, 0), (1, 0, 0, 0), (-10.0, 4.371139e-7), (10.0, 180.0)),
    ((0, 0, 0, 0), (1, 0, 10, 0), (10.0, -4.371139e-7), (10.0, 360.0)),
    ((0, 0, 10, 45), (0, 0, 5, 90), (-7.071068, -2.0710676), (7.368129, 196.32495)),
    ((0, 0, 6, 0), (0, 0, 8, 90), (-6.0, 8.0), (10.0, 126.8699)),
]


@pytest.mark.parametrize("t, a, components, velocity", RELATIVE_MOTION)
def test_by_reference_outputs_come_back_as_tuples(reading, t, a, components, velocity):
    T, A = reading(*t), reading(*a)
    assert T.Relative_Motion_Components(A) == pytest.approx(components, rel=1e-6)
    assert T.Relative_Velocity(A) == pytest.approx(velocity, rel=1e-6)
    # A Python object serves as A just as well.
    assert T.Relative_Velocity(Reading(Latitude=a[0], Longitude=a[1], Speed=a[2], Direction=a[3])) == \
        T.Relative_Velocity(A)


def test_optional_metrics(reading):
    T, A = reading(0, 0, 10, 0), reading(1, 0, 20, 180)
    assert T.Distance_To(A) == T.Distance_To(A, trevanqo.Distance_GreatCircle) == single(69.09406)
    assert T.Distance_To(A, theMetric=trevanqo.Distance_CityBlock) == single(69.09398)
    assert T.ETE(A) == 8291
    with pytest.raises(trevanqo.AutomationError) as caught:
        T.ETE(A, aDistanceMetric=9)  # aTimeMetric takes its default
    assert (caught.value.hresult, caught.value.source, caught.value.description) == (
        INVALID_METRIC, "GPS_Reading Object", "An Invalid Metric Type was specified")


def test_date_and_boolean_properties(reading):
    r = reading()
    r.GMT = datetime.datetime(2004, 2, 29, 18, 0, 0)
    assert r.GMT == 38046.75
    r.GMT = 37623.25
    assert r.GMT == 37623.25
    r.Locked = True
    assert r.Locked is True


def test_mode_out_of_range_is_the_overflow_error(component):
    gps = trevanqo.CreateObject("Trevanqo.GPS")
    gps.Mode = 2
    with pytest.raises(trevanqo.AutomationError) as caught:
        gps.Mode = 40000
    assert caught.value.hresult == OVERFLOW
    assert gps.Mode == 2


def test_receiver_settings_are_booleans_off_by_default(component):
    gps = trevanqo.CreateObject("Trevanqo.GPS")
    assert (gps.Accept_Any_Talker, gps.Accept_Null_Fields) == (False, False)
    gps.Accept_Null_Fields = True
    gps.accept_any_talker = 1  # names are case-insensitive; the value converts to a Boolean
    assert (gps.Accept_Any_Talker, gps.Accept_Null_Fields) == (True, True)
    assert gps.Accept_Null_Fields is True


@pytest.mark.parametrize("metric", [1, 2, 3, 4])
def test_python_object_as_the_other_reading(reading, metric):
    T = reading(60, 10)
    assert T.Distance_To(Reading(Latitude=61.0, Longitude=12.0), metric) == \
        T.Distance_To(reading(61, 12), metric)
    assert T.Distance_To(Reading(latitude=61.0, LONGITUDE=12.0), metric) == \
        T.Distance_To(reading(61, 12), metric)


def test_copy_to_and_equals_with_a_python_object(reading):
    source = reading(35.7, -78.6, 12.5, 270.0)
    source.GMT = 37622.5
    target = Reading(Latitude=0, Longitude=0, Speed=0, Direction=0, GMT=0, Locked=None)
    source.Copy_To(target)
    assert vars(target) == {"Latitude": single(35.7), "Longitude": single(-78.6), "Speed": 12.5,
                            "Direction": 270.0, "GMT": 37622.5, "Locked": False}
    assert source.Equals(target) is True
    target.Latitude = 35.7  # the double, not the reading's Single
    assert source.Equals(target) is False


def test_missing_attribute_of_a_python_reading(reading):
    with pytest.raises(trevanqo.MemberNotFoundError) as caught:
        reading().Distance_To(Reading(Latitude=1.0))
    assert caught.value.hresult == OBJECT_DOESNT_SUPPORT


class EventLog:
    def __init__(self, gps):
        self.gps = gps
        self.log = []

    def NewReading(self, position):
        # Calls back into the component inside its own event.
        self.log.append(("NewReading", position, position.Latitude, self.gps.Current_Reading().Latitude))

    def Unlocked(self):
        self.log.append(("Unlocked",))


def run_until(condition, seconds=10):
    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        trevanqo.run(0.02)


def test_events_from_a_pseudo_terminal(component):
    receiver_end, port_end = os.openpty()
    os.environ["TREVANQO_PORT_11"] = os.ttyname(port_end)
    try:
        gps = trevanqo.CreateObject("Trevanqo.GPS")
        gps.CommPort = 11
        events = EventLog(gps)
        connection = trevanqo.connect(gps, events)
        gps.Enable()
        for body in ["GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W",
                     "GPRMC,123520,A,4808.000,N,01131.000,E,022.4,084.4,230394,003.1,W",
                     "GPRMC,123521,V,,,,,,,230394,,"]:
            os.write(receiver_end, with_checksum(body).encode("ascii"))
        run_until(lambda: len(events.log) == 3)
        connection.disconnect()

        assert [e[0] for e in events.log] == ["NewReading", "NewReading", "Unlocked"]
        first, second = events.log[0][1], events.log[1][1]
        assert first == second  # the live reading itself, both times
        # Each event saw its own sentence's value, and a snapshot taken
        # inside the event saw the same.
        assert [e[2] for e in events.log[:2]] == pytest.approx([48 + 7.038 / 60, 48 + 8 / 60], abs=1e-4)
        assert [e[3] for e in events.log[:2]] == [e[2] for e in events.log[:2]]
        assert (gps.Locked, gps.Latitude) == (False, events.log[1][2])
        gps.Disable()
    finally:
        os.close(receiver_end)
        os.close(port_end)
        del os.environ["TREVANQO_PORT_11"]
