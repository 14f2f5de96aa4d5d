"""The four ways events reach a script, each against the component with a
pseudo-terminal as the receiver on port 7: callbacks while trevanqo.run
runs, the blocking gps.readings(), the asyncio gps.events(), and
callbacks inside asyncio through glib_on_asyncio()."""

import asyncio
import os
import signal
import threading
import time

import pytest

import trevanqo
from trevanqo import _asyncio_glib
from follow_gps import with_checksum


def rmc(latitude, status="A"):
    """A recommended-minimum sentence at `latitude` (NMEA's ddmm.mmm)."""
    return with_checksum(f"GPRMC,123519,{status},{latitude},N,01131.000,E,022.4,084.4,230394,003.1,W").encode()


class Receiver:
    def __init__(self, gps, master):
        self.gps = gps
        self.master = master

    def send(self, *sentences):
        os.write(self.master, b"".join(sentences))


@pytest.fixture
def receiver(component, monkeypatch):
    master, slave = os.openpty()
    monkeypatch.setenv("TREVANQO_PORT_7", os.ttyname(slave))
    gps = trevanqo.GPS()
    gps.CommPort = 7
    yield Receiver(gps, master)
    gps.Disable()
    os.close(master)
    os.close(slave)


def run_until(condition, seconds=10):
    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        trevanqo.run(0.02)
    return condition()


def test_callbacks_while_run_runs(receiver):
    log = []

    class Handler:
        def NewReading(self, position):
            log.append(("NewReading", type(position), round(position.Latitude, 4)))

        def Unlocked(self):
            log.append(("Unlocked",))

    receiver.gps.Enable()
    with receiver.gps.connect(Handler()):
        receiver.send(rmc("4807.038"), rmc("4807.038", status="V"))
        assert run_until(lambda: len(log) == 2)
    assert log == [("NewReading", trevanqo.GPS_Reading, 48.1173), ("Unlocked",)]


@pytest.mark.parametrize("ending", [SystemExit, KeyboardInterrupt])
def test_a_handler_that_ends_the_program_ends_the_run(receiver, ending):
    # As from a plain Python callback: sys.exit() and Ctrl-C inside a
    # handler leave the loop that delivered the event, not just the handler.
    calls = []

    class Quitter:
        def NewReading(self, position):
            calls.append(position.Latitude)
            raise ending("enough")

    receiver.gps.Enable()
    with receiver.gps.connect(Quitter()):
        receiver.send(rmc("4807.038"))
        start = time.monotonic()
        with pytest.raises(ending):
            trevanqo.run(10)
    assert len(calls) == 1 and time.monotonic() - start < 5


def test_readings_yields_a_snapshot_of_each_fix_and_times_out(receiver):
    receiver.gps.Enable()
    readings = receiver.gps.readings(timeout=0.3)
    # Two fixes in one write, an unlocked sentence between them: the first
    # snapshot keeps its values though the live reading moves on.
    receiver.send(rmc("4807.038"), rmc("4807.038", status="V"), rmc("4907.038"))
    first, second = next(readings), next(readings)
    assert [round(r.Latitude, 4) for r in (first, second)] == [48.1173, 49.1173]
    assert isinstance(first, trevanqo.GPS_Reading) and first != second
    assert first.to_datetime().isoformat() == "1994-03-23T12:35:19+00:00"
    start = time.monotonic()
    with pytest.raises(TimeoutError, match="no event within 0.3 s"):
        next(readings)
    assert 0.3 <= time.monotonic() - start < 5


def test_readings_of_no_time_take_what_is_ready(receiver):
    # As run(0): one pass over what is ready, then the timeout.
    receiver.gps.Enable()
    receiver.send(rmc("4807.038"))
    time.sleep(0.2)  # the sentence waits in the port
    readings = receiver.gps.readings(timeout=0)
    assert round(next(readings).Latitude, 4) == 48.1173
    with pytest.raises(TimeoutError):
        next(readings)


def test_readings_ends_by_interrupt(receiver):
    receiver.gps.Enable()
    main = threading.get_ident()
    threading.Timer(0.1, signal.pthread_kill, (main, signal.SIGINT)).start()
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        next(receiver.gps.readings())
    assert time.monotonic() - start < 5


def test_events_on_asyncio(receiver):
    async def follow():
        loop = asyncio.get_running_loop()
        loop.call_later(0.05, receiver.send, rmc("4807.038"))
        loop.call_later(0.1, receiver.send, rmc("4807.038", status="V"))
        events = []
        async for event in receiver.gps.events(timeout=10):
            events.append(event)
            if len(events) == 2:
                break
        return events

    receiver.gps.Enable()
    events = asyncio.run(follow())
    assert [type(e) for e in events] == [trevanqo.NewReading, trevanqo.Unlocked]
    assert [e.name for e in events] == ["NewReading", "Unlocked"]
    assert round(events[0].Position.Latitude, 4) == 48.1173
    assert '"Locked": true' in events[0].Position.to_json()


def test_events_time_out(receiver):
    async def wait():
        async for _ in receiver.gps.events(timeout=0.2):
            pass

    receiver.gps.Enable()
    with pytest.raises(TimeoutError):
        asyncio.run(wait())


def test_a_port_enabled_inside_the_asyncio_loop_is_watched(receiver):
    """Enable attaches the port's source between two steps of the bridge;
    the step after the call picks it up."""

    async def follow():
        iterator = receiver.gps.events(timeout=10)
        first = asyncio.ensure_future(iterator.__anext__())
        await asyncio.sleep(0.05)  # the bridge runs, without the port
        receiver.gps.Enable()
        receiver.send(rmc("4807.038"))
        event = await first
        await iterator.aclose()
        return event

    assert isinstance(asyncio.run(follow()), trevanqo.NewReading)


def test_callbacks_inside_asyncio_without_polling(receiver, monkeypatch):
    steps = []
    real_step = _asyncio_glib._glib_step
    monkeypatch.setattr(_asyncio_glib, "_glib_step", lambda: steps.append(1) or real_step())
    log = []

    class Handler:
        def NewReading(self, position):
            log.append(position.Latitude)

    async def main():
        with trevanqo.glib_on_asyncio(), receiver.gps.connect(Handler()):
            receiver.gps.Enable()
            await asyncio.sleep(0.5)  # idle: the loop sleeps in its selector
            idle_steps = len(steps)
            receiver.send(rmc("4807.038"))
            for _ in range(200):
                if log:
                    break
                await asyncio.sleep(0.01)
        return idle_steps

    idle_steps = asyncio.run(main())
    assert len(log) == 1
    # A step at the start and one after the calls into the component;
    # a poll every few milliseconds would make dozens.
    assert idle_steps <= 5
    assert _asyncio_glib._bridges == {}  # the bridge has gone with the block
