"""Events through trevanqo.connect, raised on demand by the probe, which
offers the same event interface __GPS as the component."""

import contextlib
import gc
import sys

import pytest

import trevanqo
from codes import E_NOINTERFACE


class Recorder:
    """Logs every event with its arguments."""

    def __init__(self):
        self.log = []

    def NewReading(self, position):
        self.log.append(("NewReading", position))

    def Unlocked(self):
        self.log.append(("Unlocked",))

    def NoData(self):
        self.log.append(("NoData",))


@contextlib.contextmanager
def unraisable_reports():
    """Collects what Python reports as unraisable (pytest's own hook is
    in place only around the test body, so this swaps it inside)."""
    reports = []
    saved, sys.unraisablehook = sys.unraisablehook, reports.append
    try:
        yield reports
    finally:
        sys.unraisablehook = saved


def test_each_event_reaches_its_method(probe):
    recorder = Recorder()
    connection = trevanqo.connect(probe, recorder)
    position = probe.Sibling()
    probe.Raise_NewReading(position)
    probe.Raise_Unlocked()
    probe.Raise_NoData()
    assert recorder.log == [("NewReading", position), ("Unlocked",), ("NoData",)]
    assert connection.connected
    connection.disconnect()
    probe.Raise_NoData()
    assert len(recorder.log) == 3
    assert not connection.connected
    connection.disconnect()  # a second time does nothing


def test_event_without_a_method_is_skipped(probe):
    class OnlyNoData:
        calls = 0

        def nodata(self):  # names match in any case, as for reading-like objects
            OnlyNoData.calls += 1

    trevanqo.connect(probe, OnlyNoData())
    with unraisable_reports() as reports:
        probe.Raise_NewReading(probe.Sibling())
        probe.Raise_Unlocked()
        probe.Raise_NoData()
    assert OnlyNoData.calls == 1
    assert reports == []


def test_handler_of_getattr_gets_the_events_it_answers(probe):
    class Dynamic:
        def __init__(self):
            self.log = []

        def __getattr__(self, name):
            if name == "NoData":
                return lambda: self.log.append(name)
            raise AttributeError(name)

    handler = Dynamic()
    trevanqo.connect(probe, handler)
    with unraisable_reports() as reports:
        probe.Raise_Unlocked()
        probe.Raise_NoData()
    assert (handler.log, reports) == (["NoData"], [])


def test_exception_in_a_handler_is_reported_and_the_next_sink_still_runs(probe):
    class Broken:
        def Unlocked(self):
            raise RuntimeError("handler fault")

    trevanqo.connect(probe, Broken())
    recorder = Recorder()
    trevanqo.connect(probe, recorder)
    with unraisable_reports() as reports:
        probe.Raise_Unlocked()  # returns normally
    assert recorder.log == [("Unlocked",)]
    assert len(reports) == 1
    assert isinstance(reports[0].exc_value, RuntimeError)
    assert "Broken.Unlocked" in repr(reports[0].object)


def test_sys_exit_in_a_handler_ends_the_call_that_raised_the_event(probe):
    class Quitter:
        def NoData(self):
            sys.exit("enough")

    recorder = Recorder()
    trevanqo.connect(probe, Quitter())
    trevanqo.connect(probe, recorder)
    with pytest.raises(SystemExit, match="enough"):
        probe.Raise_NoData()
    assert recorder.log == [("NoData",)]  # the other handlers still had it
    trevanqo.run(0)  # nothing left pending


def test_handler_cannot_replace_the_by_reference_position(probe):
    other = probe.Sibling()

    class Replacer:
        def NewReading(self, position):
            position = other  # noqa: F841  (rebinds only the handler's own name)

    trevanqo.connect(probe, Replacer())
    original = probe.Sibling()
    assert probe.Raise_NewReading(original) == original


def test_connection_holds_its_source_until_disconnected(probe):
    watcher = probe.Sibling()
    before = watcher.Live
    source = probe.Sibling()
    connection = trevanqo.connect(source, Recorder())
    del source
    gc.collect()
    assert watcher.Live == before + 1
    del connection  # dropping the handle does not disconnect ...
    gc.collect()
    assert watcher.Live == before + 1


def test_disconnect_releases_the_source(probe):
    watcher = probe.Sibling()
    before = watcher.Live
    source = probe.Sibling()
    connection = trevanqo.connect(source, Recorder())
    del source
    connection.disconnect()
    gc.collect()
    assert watcher.Live == before


def test_handler_may_disconnect_itself(probe):
    class Once(Recorder):
        def NoData(self):
            super().NoData()
            connection.disconnect()

    once = Once()
    later = Recorder()
    connection = trevanqo.connect(probe, once)
    trevanqo.connect(probe, later)
    probe.Raise_NoData()
    probe.Raise_NoData()
    assert (once.log, later.log) == ([("NoData",)], [("NoData",), ("NoData",)])
    assert probe.Sinks == 1


def test_connection_as_context_manager(probe):
    recorder = Recorder()
    with trevanqo.connect(probe, recorder):
        probe.Raise_Unlocked()
    probe.Raise_Unlocked()
    assert recorder.log == [("Unlocked",)]
    assert probe.Sinks == 0


def test_object_without_events(test_server):
    with pytest.raises(trevanqo.AutomationError) as caught:
        trevanqo.connect(trevanqo.CreateObject("TrevanqoTest.Untyped"), Recorder())
    assert caught.value.hresult == E_NOINTERFACE


def test_handler_fault_is_printed_to_stderr_and_the_script_goes_on(test_server):
    import subprocess

    script = """
import trevanqo
class Broken:
    def NoData(self):
        raise RuntimeError("handler fault")
probe = trevanqo.CreateObject("TrevanqoTest.Probe")
trevanqo.connect(probe, Broken())
probe.Raise_NoData()
print("still running")
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stdout) == (0, "still running\n")
    assert "Exception ignored in: <bound method Broken.NoData" in done.stderr
    assert "RuntimeError: handler fault" in done.stderr
