"""The events of a GPS as streams: gps.readings(), a blocking iterator of
readings that runs GLib's main loop inside, and gps.events(), an asyncio
iterator of event objects over the running asyncio loop. Both connect a
handler of their own for as long as they are iterated, and take a
snapshot of each reading when its event is raised, since the receiver
updates its live reading in place."""

from __future__ import annotations

import asyncio
import collections
import time
from typing import TYPE_CHECKING, Any, AsyncIterator, Callable, Iterator, Optional

from . import _asyncio_glib
from ._trevanqo import Connection, Object, _wait, connect
from ._typed import Typed

if TYPE_CHECKING:
    from ._api import GPS_Reading  # written from the type library, which imports this module


class Event:
    """An event of a GPS, as events() yields it: NewReading, Unlocked or
    NoData, with the event's arguments as fields."""

    __slots__ = ()

    @property
    def name(self) -> str:
        """The event's name: "NewReading", "Unlocked" or "NoData"."""
        return type(self).__name__


def snapshot(value: Any) -> Any:
    """A copy of a reading that the component goes on updating in place;
    any other value as it is."""
    kind: Any = type(value)
    if isinstance(value, Object) and hasattr(kind, "Copy_To"):
        copy = kind()
        kind.Copy_To(value, copy)
        return copy
    return value


def handler_of(event_types: tuple[type, ...], deliver: Callable[[Any], None],
               copy: Callable[[Any], Any] = snapshot) -> object:
    """A handler with one method per event, each handing its event to
    `deliver` as an Event object with copies of its arguments."""

    def method(kind: type) -> Callable[..., None]:
        return lambda self, *args: deliver(kind(*(copy(a) for a in args)))

    return type("EventHandler", (), {kind.__name__: method(kind) for kind in event_types})()


def _no_event_within(timeout: float) -> TimeoutError:
    return TimeoutError(f"no event within {timeout:g} s")


class EventSource(Typed):
    """connect(), readings() and events() of an object that raises the
    receiver's events."""

    __slots__ = ()
    _event_types: tuple[type, ...] = ()

    def _copy(self, value: Any) -> Any:
        # The reading an event carries is the live reading, which
        # Current_Reading copies in one call (a new reading by ProgID and
        # Copy_To take some times longer).
        if isinstance(value, Object) and hasattr(type(self), "Current_Reading"):
            return self._call("Current_Reading")
        return snapshot(value)

    def connect(self, handler: object) -> Connection:
        """trevanqo.connect(self, handler): events go to the handler's
        methods NewReading(position), Unlocked() and NoData() until the
        Connection is disconnected (or its with block ends)."""
        return connect(self, handler)

    def readings(self, timeout: Optional[float] = None) -> Iterator[GPS_Reading]:
        """Yields a snapshot of each new locked reading (a GPS_Reading),
        running GLib's default main context while it waits, so no other
        loop is needed. Raises TimeoutError when `timeout` seconds pass
        without a reading (None waits for ever; 0 takes what is ready, as
        run(0) does); Ctrl-C raises KeyboardInterrupt. The handler stays
        connected while the iterator lives: close it (or end the for loop)
        to stop.

            gps.Enable()
            for reading in gps.readings(timeout=60):
                print(reading.Latitude, reading.Longitude, reading.to_datetime())
        """
        pending: collections.deque[Any] = collections.deque()
        new_reading = next(kind for kind in self._event_types if kind.__name__ == "NewReading")
        handler = handler_of((new_reading,), lambda event: pending.append(event.Position), self._copy)
        with connect(self, handler):
            while True:
                deadline = None if timeout is None else time.monotonic() + timeout
                waited = False  # at least one pass, as run(0) makes
                while not pending:
                    remaining = 86400.0 if deadline is None else deadline - time.monotonic()
                    if remaining <= 0 and waited:
                        assert timeout is not None
                        raise _no_event_within(timeout)
                    _wait(max(remaining, 0.0))
                    waited = True
                yield pending.popleft()

    async def events(self, timeout: Optional[float] = None) -> AsyncIterator[Event]:
        """Yields each event (NewReading, Unlocked, NoData) as an Event
        object on the running asyncio loop, which watches GLib's
        descriptors meanwhile: no other loop, no polling. A NewReading's
        Position is a snapshot. Raises TimeoutError when `timeout` seconds
        pass without an event (None waits for ever).

            async for event in gps.events():
                if isinstance(event, trevanqo.NewReading):
                    print(event.Position.Latitude)
        """
        queue: asyncio.Queue[Event] = asyncio.Queue()
        handler = handler_of(self._event_types, queue.put_nowait, self._copy)
        with _asyncio_glib.glib_on_asyncio(), connect(self, handler):
            while True:
                try:
                    event = await asyncio.wait_for(queue.get(), timeout)
                except asyncio.TimeoutError:
                    assert timeout is not None
                    raise _no_event_within(timeout) from None
                yield event
