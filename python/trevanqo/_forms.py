"""A reading in Python's own forms: its GMT as a datetime, its values as a
dict and as JSON. GPS and GPS_Reading both carry these, since a GPS shows
the live reading's values under the same names."""

from __future__ import annotations

import datetime as _datetime
import json
import math
from typing import Any, Optional, Protocol

from ._typed import Typed

# A Date is a day count since this midnight, the fraction being the time of
# day; GMT readings are UTC.
EPOCH = _datetime.datetime(1899, 12, 30, tzinfo=_datetime.timezone.utc)


def to_datetime(days: Optional[float]) -> Optional[_datetime.datetime]:
    """The Date `days` (a float day count since 1899-12-30, as GMT gives
    it) as a timezone-aware datetime in UTC. None stays None."""
    if days is None:
        return None
    return EPOCH + _datetime.timedelta(days=days)


def from_datetime(when: _datetime.datetime) -> float:
    """The day count of the datetime `when`, for a Date such as GMT. An
    aware datetime is converted to UTC first; a naive one is taken as UTC."""
    if when.tzinfo is None:
        when = when.replace(tzinfo=_datetime.timezone.utc)
    return (when - EPOCH) / _datetime.timedelta(days=1)


class ReadingLike(Protocol):
    """What Bearing_To and Distance_To need of the other reading: any
    object with a Latitude and a Longitude (a GPS_Reading, a GPS, a class
    of your own)."""

    @property
    def Latitude(self) -> float: ...

    @property
    def Longitude(self) -> float: ...


class MovingReadingLike(ReadingLike, Protocol):
    """The other reading of the motion methods (Relative_Velocity,
    Relative_Motion_Components, ETE, VMG): a position and its motion."""

    @property
    def Speed(self) -> float: ...

    @property
    def Direction(self) -> float: ...


class WholeReadingLike(MovingReadingLike, Protocol):
    """The other reading of Equals, which compares all six values."""

    @property
    def GMT(self) -> float: ...

    @property
    def Locked(self) -> bool: ...


# The values of a reading, in the order a reading copies them.
VALUES = ("Latitude", "Longitude", "Speed", "Direction", "GMT", "Locked")


class ReadingForms(Typed):
    """to_datetime(), as_dict() and to_json() of an object with a reading's
    properties."""

    __slots__ = ()

    def to_datetime(self) -> _datetime.datetime:
        """GMT as an aware datetime in UTC, as trevanqo.to_datetime gives it."""
        when = to_datetime(self._get("GMT"))
        assert when is not None
        return when

    def as_dict(self) -> dict[str, Any]:
        """The reading's values by property name (Id too, where the object
        has one), with GMT as an aware datetime in UTC. Each property is
        read once."""
        values: dict[str, Any] = {}
        if hasattr(type(self), "Id"):
            values["Id"] = self._get("Id")
        for name in VALUES:
            values[name] = self._get(name)
        values["GMT"] = to_datetime(values["GMT"])
        return values

    def to_json(self, **options: Any) -> str:
        """as_dict() as a JSON object, GMT in ISO 8601 with a Z
        ("2003-01-01T00:00:00.000Z") and a NaN or infinite number, which
        nothing keeps a reading from holding, as null. `options` go to
        json.dumps."""
        values: dict[str, Any] = {
            name: None if isinstance(value, float) and not math.isfinite(value) else value
            for name, value in self.as_dict().items()}
        values["GMT"] = values["GMT"].isoformat(timespec="milliseconds").replace("+00:00", "Z")
        return json.dumps(values, **options)
