"""GLib's default main context driven by an asyncio loop, without polling.

The asyncio loop watches the context's own descriptors (add_reader and
add_writer) and its next timeout (call_later); whenever one of them fires,
a step dispatches what GLib has ready and asks the context again what to
watch (trevanqo._glib_step). The context stays acquired by the loop's
thread while the bridge runs, so a source attached from another thread
wakes it through GLib's wake-up descriptor; a source that Python code
attaches between steps (gps.Enable() in a coroutine) is picked up by a
step scheduled after each call into the component.

One bridge serves each asyncio loop, shared by every events() iterator
and glib_on_asyncio() block on it.
"""

from __future__ import annotations

import asyncio
import contextlib
from typing import Iterator, Optional

from ._trevanqo import _glib_hold, _glib_on_call, _glib_step

# GIOCondition bits (glib.h).
_G_IO_IN, _G_IO_OUT, _G_IO_PRI, _G_IO_ERR, _G_IO_HUP = 1, 4, 2, 8, 16
_READABLE = _G_IO_IN | _G_IO_PRI | _G_IO_ERR | _G_IO_HUP


class _Bridge:
    def __init__(self, loop: asyncio.AbstractEventLoop) -> None:
        self.loop = loop
        self.users = 0
        self.readers: set[int] = set()
        self.writers: set[int] = set()
        self.timer: Optional[asyncio.TimerHandle] = None
        self.step_scheduled = False

    def start(self) -> None:
        _glib_hold(True)
        _glib_on_call(self.schedule_step)
        self.step()

    def stop(self) -> None:
        _glib_on_call(None)
        self.watch(set(), set())
        if self.timer:
            self.timer.cancel()
            self.timer = None
        _glib_hold(False)

    def schedule_step(self) -> None:
        if not self.step_scheduled:
            self.step_scheduled = True
            self.loop.call_soon(self.step)

    def step(self) -> None:
        self.step_scheduled = False
        if self.users == 0:
            return
        timeout, fds = _glib_step()
        self.watch({fd for fd, events in fds if events & _READABLE},
                   {fd for fd, events in fds if events & _G_IO_OUT})
        if self.timer:
            self.timer.cancel()
        self.timer = self.loop.call_later(timeout / 1000, self.step) if timeout >= 0 else None

    def watch(self, readers: set[int], writers: set[int]) -> None:
        # Registered afresh each step: a descriptor that GLib closed and
        # opened again under the same number (the port disabled and
        # enabled) is no longer in the selector, though the number is.
        for fd in self.readers:
            self.loop.remove_reader(fd)
        for fd in self.writers:
            self.loop.remove_writer(fd)
        for fd in readers:
            self.loop.add_reader(fd, self.step)
        for fd in writers:
            self.loop.add_writer(fd, self.step)
        self.readers, self.writers = readers, writers


_bridges: dict[asyncio.AbstractEventLoop, _Bridge] = {}


@contextlib.contextmanager
def glib_on_asyncio(loop: Optional[asyncio.AbstractEventLoop] = None) -> Iterator[None]:
    """Runs GLib's default main context on the asyncio loop (the running
    one by default) for the length of the with block, so that the
    component's callbacks (trevanqo.connect) are delivered while the
    coroutines await. gps.events() does this by itself.

        async def main():
            with trevanqo.glib_on_asyncio():
                connection = gps.connect(handler)
                await asyncio.sleep(60)
    """
    loop = loop or asyncio.get_running_loop()
    bridge = _bridges.get(loop)
    if bridge is None:
        if _bridges:
            raise RuntimeError("GLib's main context already runs on another asyncio loop")
        bridge = _bridges[loop] = _Bridge(loop)
    bridge.users += 1
    if bridge.users == 1:
        bridge.start()
    try:
        yield
    finally:
        bridge.users -= 1
        if bridge.users == 0:
            del _bridges[loop]
            bridge.stop()
