"""trevanqo.run drives GLib's default main context, where the component's
sources live."""

import signal
import threading
import time

import pytest
from gi.repository import GLib

import trevanqo


def test_run_dispatches_the_default_context_for_the_time_given():
    ticks = []
    GLib.timeout_add(10, lambda: ticks.append(time.monotonic()) or len(ticks) < 4)
    GLib.idle_add(lambda: ticks.append("idle") and False)
    start = time.monotonic()
    trevanqo.run(0.2)
    assert time.monotonic() - start >= 0.2
    assert ticks[0] == "idle" and len(ticks) == 4


def test_run_of_no_time_handles_what_is_ready():
    ran = []
    GLib.idle_add(lambda: ran.append(True) and False)
    trevanqo.run(0)
    assert ran == [True]


@pytest.mark.parametrize("seconds", [-1, float("nan")])
def test_run_refuses_a_negative_time(seconds):
    with pytest.raises(ValueError):
        trevanqo.run(seconds)


def test_interrupt_ends_the_run():
    main = threading.get_ident()
    threading.Timer(0.05, signal.pthread_kill, (main, signal.SIGINT)).start()
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        trevanqo.run(30)
    assert time.monotonic() - start < 30
