"""Trevanqo for Python: a script host for the GPS receiver component.

The script host itself is the extension module trevanqo._trevanqo; its
names are this package's (see help(trevanqo._trevanqo) for the whole
story). The package adds the conversions of a reading's GMT:

    when = trevanqo.to_datetime(reading.GMT)     # aware, in UTC
    reading.GMT = trevanqo.from_datetime(when)
"""

import datetime as _datetime

from ._trevanqo import *  # noqa: F401,F403
from ._trevanqo import __doc__ as _host_doc, __version__  # noqa: F401

__doc__ = __doc__ + "\n" + _host_doc

# A Date is a day count since this midnight, the fraction being the time of
# day; GMT readings are UTC.
EPOCH = _datetime.datetime(1899, 12, 30, tzinfo=_datetime.timezone.utc)


def to_datetime(days):
    """The Date `days` (a float day count since 1899-12-30, as GMT gives
    it) as a timezone-aware datetime in UTC. None stays None."""
    if days is None:
        return None
    return EPOCH + _datetime.timedelta(days=days)


def from_datetime(when):
    """The day count of the datetime `when`, for a Date such as GMT. An
    aware datetime is converted to UTC first; a naive one is taken as UTC."""
    if when.tzinfo is None:
        when = when.replace(tzinfo=_datetime.timezone.utc)
    return (when - EPOCH) / _datetime.timedelta(days=1)
