"""Values between Python and the object layer, both ways, through a probe
object that declares a property of every type."""

import datetime
import struct

import pytest

import trevanqo
from codes import DISP_E_OVERFLOW, DISP_E_TYPEMISMATCH


def single(x):
    """The Single nearest to x, as Python sees it."""
    return struct.unpack("f", struct.pack("f", x))[0]


class Thing:
    Latitude = 1.5


THING = Thing()
UTC_PLUS_ONE = datetime.timezone(datetime.timedelta(hours=1))

# (member, value assigned, value read back); the type read back is checked too.
ROUND_TRIPS = [
    ("Flag", True, True),
    ("Flag", False, False),
    ("Flag", 1, True),
    ("When", 37622.5, 37622.5),
    ("When", 2, 2.0),
    ("When", datetime.datetime(2003, 1, 1, 12, 0, 0), 37622.5),
    ("When", datetime.datetime(2003, 1, 1, 6, 0, 0, 500000), 37622.25 + 0.5 / 86400),
    ("When", datetime.datetime(2003, 1, 1, 13, 0, 0, tzinfo=UTC_PLUS_ONE), 37622.5),
    ("When", datetime.date(2003, 1, 1), 37622.0),
    ("When", datetime.datetime(1899, 12, 30), 0.0),
    ("When", datetime.datetime(1899, 12, 29, 6, 0, 0), -1.25),
    ("Small", -32768, -32768),
    ("Small", 12.5, 12),
    ("Count", 2**31 - 1, 2**31 - 1),
    ("Count", -5, -5),
    ("Ratio", 0.1, single(0.1)),
    ("Ratio", 3, 3.0),
    ("Precise", 0.1, 0.1),
    ("Precise", 2**40, float(2**40)),
    ("Text", "Grüße, 北京", "Grüße, 北京"),
    ("Text", 12, "12"),
    ("Anything", None, None),
    ("Anything", "text", "text"),
    ("Anything", 7, 7),
    ("Anything", 2.5, 2.5),
    ("Anything", True, True),
]


@pytest.mark.parametrize("member, assigned, expected", ROUND_TRIPS)
def test_round_trip(probe, member, assigned, expected):
    setattr(probe, member, assigned)
    got = getattr(probe, member)
    assert got == expected
    assert type(got) is type(expected)


def test_fresh_variant_is_empty_and_comes_back_as_none(probe):
    assert probe.Anything is None


def test_python_object_comes_back_as_itself(probe):
    probe.Anything = THING
    assert probe.Anything is THING


def test_object_results_are_proxies_and_go_back_in(probe):
    sibling = probe.Sibling()
    assert isinstance(sibling, trevanqo.Object)
    assert sibling != probe
    probe.Anything = sibling
    assert probe.Anything == sibling
    assert hash(probe.Anything) == hash(sibling)


@pytest.mark.parametrize(
    "member, assigned, hresult",
    [
        ("Small", 40000, DISP_E_OVERFLOW),
        ("Count", 2**40, DISP_E_OVERFLOW),
        ("Count", "many", DISP_E_TYPEMISMATCH),
        ("Flag", THING, DISP_E_TYPEMISMATCH),
        ("Ratio", None, DISP_E_TYPEMISMATCH),
    ],
)
def test_values_the_member_cannot_take(probe, member, assigned, hresult):
    before = getattr(probe, member)
    with pytest.raises(trevanqo.AutomationError) as caught:
        setattr(probe, member, assigned)
    assert caught.value.hresult == hresult
    assert getattr(probe, member) == before


def test_enumeration_members_are_module_constants():
    assert {
        name: getattr(trevanqo, name)
        for name in [
            "GPS_MODE_NORMAL", "GPS_MODE_SIMULATOR",
            "Distance_GreatCircle", "Distance_CityBlock", "Distance_NaiveEuclidean", "Distance_NaiveCityBlock",
            "Time_Rendezvous", "Time_AnalyticMax", "Time_AnalyticAvg", "Time_Relative",
        ]
    } == {
        "GPS_MODE_NORMAL": 0, "GPS_MODE_SIMULATOR": 1,
        "Distance_GreatCircle": 1, "Distance_CityBlock": 2, "Distance_NaiveEuclidean": 3,
        "Distance_NaiveCityBlock": 4,
        "Time_Rendezvous": 1, "Time_AnalyticMax": 2, "Time_AnalyticAvg": 3, "Time_Relative": 4,
    }
