"""A Python object as a reading-like argument: the object layer gets and
puts its attributes by name. The probe's Read_Property and Write_Property
reach an argument's properties by name as the reading's navigation does."""

import pytest

import trevanqo
from codes import DISP_E_EXCEPTION, OBJECT_DOESNT_SUPPORT, signed


class Reading:
    def __init__(self, **values):
        self.__dict__.update(values)


class Computed:
    @property
    def Latitude(self):
        return 12.25

    def Speed(self):
        return 7


@pytest.mark.parametrize(
    "obj, name, expected",
    [
        (Reading(Latitude=1.5), "Latitude", 1.5),
        (Reading(latitude=2.5), "Latitude", 2.5),  # any case
        (Reading(LATITUDE=3.5, Latitude=4.5), "Latitude", 4.5),  # the exact name first
        (Reading(LATITUDE=3.5, Latitude=4.5), "LATITUDE", 3.5),
        (Reading(Locked=True), "LOCKED", True),
        (Reading(GMT=None), "GMT", None),
        (Computed(), "Latitude", 12.25),  # a property
        (Computed(), "Speed", 7),  # a method is called
    ],
)
def test_get_by_name(probe, obj, name, expected):
    got = probe.Read_Property(obj, name)
    assert got == expected
    assert type(got) is type(expected)


@pytest.mark.parametrize("name, attribute", [("Speed", "Speed"), ("speed", "Speed"), ("SPEED", "Speed")])
def test_put_by_name(probe, name, attribute):
    target = Reading(Speed=0.0, Direction=0.0)
    probe.Write_Property(target, name, 22.5)
    assert vars(target) == {"Speed": 22.5, "Direction": 0.0}


@pytest.mark.parametrize("call", ["Read_Property", "Write_Property"])
def test_missing_attribute_is_the_missing_member_error(probe, call):
    target = Reading(Latitude=1.0)
    args = (target, "Longitude") if call == "Read_Property" else (target, "Longitude", 1.0)
    with pytest.raises(trevanqo.AutomationError) as caught:
        getattr(probe, call)(*args)
    assert caught.value.hresult == OBJECT_DOESNT_SUPPORT
    assert vars(target) == {"Latitude": 1.0}  # a put does not invent the attribute


class Failing:
    @property
    def Latitude(self):
        raise trevanqo.AutomationError(0x800A0005, "Home", "Invalid procedure call or argument")

    @property
    def Longitude(self):
        raise ValueError("no fix yet")


@pytest.mark.parametrize(
    "name, hresult, source, description, cause",
    [
        ("Latitude", signed(0x800A0005), "Home", "Invalid procedure call or argument", trevanqo.AutomationError),
        ("Longitude", DISP_E_EXCEPTION, "ValueError", "no fix yet", ValueError),
    ],
)
def test_exception_in_the_object_fails_the_call(probe, name, hresult, source, description, cause):
    with pytest.raises(trevanqo.AutomationError) as caught:
        probe.Read_Property(Failing(), name)
    error = caught.value
    assert (error.hresult, error.source, error.description) == (hresult, source, description)
    assert isinstance(error.__cause__, cause)  # the script's own traceback is kept


def test_object_lives_while_the_component_holds_it(probe):
    probe.Anything = Reading(Latitude=5.0)  # the only reference is the component's
    assert probe.Read_Property(probe.Anything, "Latitude") == 5.0


# A host object's member is looked up without running it and run once per
# read; the component's own calls show it (Bearing_To reads A's Latitude
# and Longitude once each).
class Counted:
    Longitude = 1.0

    def __init__(self):
        self.calls = 0

    @property
    def Latitude(self):
        self.calls += 1
        return 2.0


class Dynamic:
    """Attributes made up by __getattr__ are found at call time."""

    def __getattr__(self, name):
        if name in ("Latitude", "Longitude"):
            return 1.0
        raise AttributeError(name)


def test_a_property_runs_once_per_read(reading):
    host = Counted()
    assert reading().Bearing_To(host) == pytest.approx(26.565, abs=1e-3)
    assert host.calls == 1
    assert reading().Bearing_To(Dynamic()) == 45.0
    with pytest.raises(trevanqo.MemberNotFoundError):
        reading().VMG(Dynamic())  # Speed is asked for, and __getattr__ refuses it


def test_an_exception_in_a_property_reaches_the_caller_once(reading):
    class Raising:
        calls = 0
        Longitude = 1.0

        @property
        def Latitude(self):
            Raising.calls += 1
            raise ValueError("no fix yet")

    with pytest.raises(trevanqo.AutomationError) as caught:
        reading().Bearing_To(Raising())
    error = caught.value
    assert (error.hresult, error.source, error.description) == (DISP_E_EXCEPTION, "ValueError", "no fix yet")
    assert isinstance(error.__cause__, ValueError)
    assert Raising.calls == 1


class Recursive:
    """Each read of Latitude asks the component again, with itself."""

    Longitude = 1.0

    def __init__(self, towards):
        self.towards = towards
        self.depth = 0

    @property
    def Latitude(self):
        self.depth += 1
        return self.towards.Distance_To(self)


@pytest.mark.parametrize("limit", [60, 1000, 100000])
def test_deep_recursion_raises_recursion_error(reading, limit):
    import sys

    host = Recursive(reading())
    saved = sys.getrecursionlimit()
    sys.setrecursionlimit(limit)
    try:
        with pytest.raises(RecursionError):
            reading().Bearing_To(host)
    finally:
        sys.setrecursionlimit(saved)
    # One read per level: the depth is bounded by the limit (or by the C
    # stack the component may take), not 2 ** depth reads.
    assert 0 < host.depth < min(limit, 5000)


def test_interrupt_reaches_the_caller_through_the_component(reading):
    import signal
    import threading
    import time

    class Slow:
        Longitude = 1.0

        @property
        def Latitude(self):
            time.sleep(30)
            return 0.0

    main = threading.get_ident()
    threading.Timer(0.1, signal.pthread_kill, (main, signal.SIGINT)).start()
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        reading().Bearing_To(Slow())
    assert time.monotonic() - start < 10
