"""trevanqo.to_datetime and trevanqo.from_datetime: a Date's day count
since 1899-12-30 and an aware datetime in UTC, both ways."""

import datetime
import importlib.metadata
import os
import subprocess
from pathlib import Path

import pytest

import trevanqo

UTC = datetime.timezone.utc

# (day count, the same moment); the fraction is the time of day, and before
# the epoch the whole part counts back while the fraction still goes forward
# from midnight only for non-negative counts, as a timedelta does.
KNOWN_DATES = [
    (0.0, datetime.datetime(1899, 12, 30, tzinfo=UTC)),
    (1.0, datetime.datetime(1899, 12, 31, tzinfo=UTC)),
    (2.5, datetime.datetime(1900, 1, 1, 12, tzinfo=UTC)),
    (-1.0, datetime.datetime(1899, 12, 29, tzinfo=UTC)),
    (37622.0, datetime.datetime(2003, 1, 1, tzinfo=UTC)),
    (37622.524259259262, datetime.datetime(2003, 1, 1, 12, 34, 56, tzinfo=UTC)),
    (36950.75, datetime.datetime(2001, 2, 28, 18, tzinfo=UTC)),
    (2958465.0, datetime.datetime(9999, 12, 31, tzinfo=UTC)),
]


@pytest.mark.parametrize("days, moment", KNOWN_DATES)
def test_known_dates(days, moment):
    converted = trevanqo.to_datetime(days)
    assert converted.tzinfo is not None and converted.utcoffset() == datetime.timedelta(0)
    assert abs(converted - moment) < datetime.timedelta(microseconds=1)
    assert trevanqo.from_datetime(moment) == pytest.approx(days, abs=1e-9)


@pytest.mark.parametrize("days", [0.0, 0.25, 1.0 / 3.0, 36526.999988425923, 45283.60416666666, 2958465.5])
def test_day_counts_round_trip(days):
    assert trevanqo.from_datetime(trevanqo.to_datetime(days)) == pytest.approx(days, rel=0, abs=1e-10)


def test_other_zones_are_converted_and_naive_is_utc():
    one_pm_at_plus_one = datetime.datetime(2003, 1, 1, 13, tzinfo=datetime.timezone(datetime.timedelta(hours=1)))
    noon_naive = datetime.datetime(2003, 1, 1, 12)
    assert trevanqo.from_datetime(one_pm_at_plus_one) == 37622.5
    assert trevanqo.from_datetime(noon_naive) == 37622.5
    assert trevanqo.to_datetime(None) is None


def test_a_reading_keeps_the_moment_it_was_given(reading):
    moment = datetime.datetime(2026, 12, 22, 6, 41, 48, tzinfo=UTC)
    r = reading()
    r.GMT = trevanqo.from_datetime(moment)
    assert abs(trevanqo.to_datetime(r.GMT) - moment) < datetime.timedelta(milliseconds=1)


def test_the_version_is_the_projects_and_importlib_metadata_knows_it(tmp_path):
    version = os.environ["TREVANQO_PROJECT_VERSION"]
    assert trevanqo.__version__ == version
    # The build tree's package, as PYTHONPATH=build/python imports it.
    package_parent = Path(trevanqo.__file__).resolve().parent.parent
    found = [d.version for d in importlib.metadata.distributions(name="trevanqo", path=[str(package_parent)])]
    assert found == [version]
    assert importlib.metadata.version("trevanqo") == version
    # And as `cmake --install` puts it in dist-packages (the Debian package).
    build = package_parent.parent
    if not (build / "CMakeCache.txt").exists():
        pytest.skip("not run from a CMake build tree")
    subprocess.run(["cmake", "--install", str(build), "--component", "python", "--prefix", str(tmp_path)],
                   check=True, capture_output=True)
    installed = [d.version for d in importlib.metadata.distributions(
        name="trevanqo", path=[str(p) for p in tmp_path.glob("lib/python3*/*-packages")])]
    assert installed == [version]
