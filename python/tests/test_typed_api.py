"""The typed classes written from the type library: signatures, words,
enumerations, typed results, and the build step's check that the library
and the words agree."""

import enum
import inspect
import os
import subprocess
import sys
from pathlib import Path

import pytest

import trevanqo
from codes import INVALID_METRIC, OVERFLOW

PYTHON_DIR = Path(__file__).resolve().parent.parent


@pytest.mark.parametrize(
    "member, signature",
    [
        (trevanqo.GPS_Reading.Distance_To,
         "(self, A: 'ReadingLike', theMetric: 'Distance_Metric_Enum' = "
         "<Distance_Metric_Enum.Distance_GreatCircle: 1>) -> 'float'"),
        (trevanqo.GPS_Reading.ETE,
         "(self, A: 'MovingReadingLike', aTimeMetric: 'Time_Metric_Enum' = <Time_Metric_Enum.Time_Rendezvous: 1>, "
         "aDistanceMetric: 'Distance_Metric_Enum' = <Distance_Metric_Enum.Distance_GreatCircle: 1>) -> 'int'"),
        (trevanqo.GPS_Reading.Relative_Velocity, "(self, A: 'MovingReadingLike') -> 'tuple[float, float]'"),
        (trevanqo.GPS_Reading.Copy_To, "(self, Destination: 'object') -> 'None'"),
        (trevanqo.GPS.Current_Reading, "(self) -> 'GPS_Reading'"),
        (trevanqo.GPS.Enable, "(self) -> 'None'"),
        (trevanqo.GPS, "() -> 'None'"),
        (trevanqo.GPS.readings, "(self, timeout: 'Optional[float]' = None) -> 'Iterator[GPS_Reading]'"),
        (trevanqo.run, "(seconds)"),
        (trevanqo.connect, "(source, handler)"),
        (trevanqo.CreateObject, "(progid)"),
    ],
)
def test_signatures(member, signature):
    assert str(inspect.signature(member)) == signature


@pytest.mark.parametrize(
    "member, words",
    [
        (trevanqo.GPS_Reading.Distance_To, ["statute miles", "0x80040201", "optional, default",
                                            "Dispatch identifier 0x6003000A"]),
        (trevanqo.GPS_Reading.Latitude, ["decimal degrees, north positive", "read and write"]),
        (trevanqo.GPS.Latitude, ["The live reading's latitude", "read-only"]),
        (trevanqo.GPS.Mode, ["0x800A0006", "-32768..32767"]),
        (trevanqo.GPS.Settings, ['"4800,N,8,1"']),
        (trevanqo.GPS_Reading.ETE, ["whole seconds", "100000", "closing speed is not positive"]),
        (trevanqo.GPS, ["Trevanqo.GPS", "readings()"]),
        (trevanqo.Distance_Metric_Enum, ["Distance_CityBlock = 2"]),
    ],
)
def test_docstrings_carry_units_ranges_defaults_and_errors(member, words):
    text = inspect.getdoc(member)
    for w in words:
        assert w in text


def test_the_words_of_the_navigation_methods_say_what_they_do(reading):
    # The words are written by hand beside the type library; these are the
    # outcomes where they once told another story than the component.
    here = reading(35.0, -78.0, 10.0, 180.0)
    there = reading(36.0, -77.0, 20.0, 45.0)
    # Every time metric has a closing speed of its own; none raises.
    times = {metric: here.ETE(there, metric) for metric in trevanqo.Time_Metric_Enum}
    assert min(times.values()) > 0 and len(set(times.values())) == 4
    metric_words = inspect.getdoc(trevanqo.Time_Metric_Enum)
    for words in ["Time_AnalyticAvg = 3: the mean of the", "Time_Relative = 4: the speed of Relative_Velocity"]:
        assert words in metric_words
    assert "Time_Relative" not in inspect.getdoc(trevanqo.GPS_Reading.ETE).split("Raises")[1]
    # Identical positions are 0 apart under the great circle too, where
    # the law of cosines' sum rounds to 1 or above.
    for latitude in [10.0, 45.0, 51.5, -33.9]:
        same = reading(latitude, -78.0)
        assert same.Distance_To(same) == 0.0
    assert "0 between identical positions" in inspect.getdoc(trevanqo.GPS_Reading.Distance_To)


def test_enumerations_are_int_enums_and_module_names():
    for kind, members in [
        (trevanqo.GPS_MODE, {"GPS_MODE_NORMAL": 0, "GPS_MODE_SIMULATOR": 1}),
        (trevanqo.Distance_Metric_Enum, {"Distance_GreatCircle": 1, "Distance_CityBlock": 2,
                                         "Distance_NaiveEuclidean": 3, "Distance_NaiveCityBlock": 4}),
        (trevanqo.Time_Metric_Enum, {"Time_Rendezvous": 1, "Time_AnalyticMax": 2, "Time_AnalyticAvg": 3,
                                     "Time_Relative": 4}),
    ]:
        assert issubclass(kind, enum.IntEnum) and kind.__module__ == "trevanqo"
        assert {m.name: m.value for m in kind} == members
        for name in members:
            assert getattr(trevanqo, name) is kind[name]


def test_typed_objects(reading, component):
    gps = trevanqo.GPS()
    assert repr(gps).startswith("<trevanqo.GPS at 0x")
    assert gps.Mode is trevanqo.GPS_MODE_NORMAL
    gps.Mode = 2  # any 16-bit value is stored; it is no member of GPS_MODE
    assert gps.Mode == 2 and type(gps.Mode) is int
    with pytest.raises(trevanqo.AutomationError) as caught:
        gps.Mode = 40000
    assert caught.value.hresult == OVERFLOW
    with pytest.raises(AttributeError, match="no setter"):
        gps.Latitude = 1.0
    with pytest.raises(trevanqo.MemberNotFoundError):
        gps.Latitud  # noqa: B018
    # What the component hands back is typed too, and one object is one
    # object whichever proxy reaches it.
    snapshot = gps.Current_Reading()
    assert type(snapshot) is trevanqo.GPS_Reading
    assert {"Distance_To", "to_json", "Latitude"} <= set(dir(snapshot))
    a, b = reading(1, 0), reading(0, 0)
    assert a.Distance_To(b, trevanqo.Distance_NaiveCityBlock) == pytest.approx(69.0939773)
    assert a.ETE(b, aDistanceMetric=trevanqo.Distance_CityBlock) == 100000
    with pytest.raises(trevanqo.AutomationError) as caught:
        a.Distance_To(b, 5)
    assert caught.value.hresult == INVALID_METRIC
    assert a.Equals(trevanqo.Object(a)) and trevanqo.Object(a) == a


def test_readings_in_python_forms(reading):
    import datetime
    import json

    r = reading(35.5, -78.25, 2.5, 90)
    r.GMT = datetime.datetime(2024, 6, 14, 23, 54, 30, 250000, tzinfo=datetime.timezone.utc)
    assert r.to_datetime() == datetime.datetime(2024, 6, 14, 23, 54, 30, 250000, tzinfo=datetime.timezone.utc)
    assert r.as_dict() == {"Id": -1, "Latitude": 35.5, "Longitude": -78.25, "Speed": 2.5, "Direction": 90.0,
                           "GMT": r.to_datetime(), "Locked": False}
    assert json.loads(r.to_json()) == {"Id": -1, "Latitude": 35.5, "Longitude": -78.25, "Speed": 2.5,
                                       "Direction": 90.0, "GMT": "2024-06-14T23:54:30.250Z", "Locked": False}
    assert set(trevanqo.GPS().as_dict()) == {"Latitude", "Longitude", "Speed", "Direction", "GMT", "Locked"}
    # Nothing validates a reading's numbers: a value JSON cannot carry is null.
    r.Latitude, r.Speed = float("nan"), float("inf")
    text = r.to_json(allow_nan=False)
    assert (json.loads(text)["Latitude"], json.loads(text)["Speed"]) == (None, None)


def generate(tmp_path, text):
    library = tmp_path / "library.txt"
    library.write_text(text)
    return subprocess.run([sys.executable, str(PYTHON_DIR / "generate_api.py"), "--type-library", str(library),
                           "--api", str(tmp_path / "_api.py"),
                           "--stub-template", str(PYTHON_DIR / "trevanqo" / "__init__.pyi.in"),
                           "--stub", str(tmp_path / "__init__.pyi")], capture_output=True, text=True)


def test_the_generator_refuses_a_member_without_words(tmp_path):
    tool = os.environ.get("TREVANQO_TOOL")
    if not tool:
        pytest.skip("the trevanqo tool is not built")
    text = subprocess.run([tool, "typeinfo"], check=True, capture_output=True, text=True).stdout
    done = generate(tmp_path, text)
    assert done.returncode == 0, done.stderr
    # The build's own output is what this writes from `trevanqo typeinfo`.
    assert (tmp_path / "_api.py").read_text() == (Path(trevanqo.__file__).parent / "_api.py").read_text()
    added = text.replace("    0x68030000 propget XML() -> String\n",
                         "    0x68030000 propget XML() -> String\n    0x68030012 propget Altitude() -> Single\n")
    done = generate(tmp_path, added)
    assert done.returncode != 0 and "GPS_Reading.Altitude has no words in api_docs.py" in done.stderr
