// GLib's default main context from Python, where the component's serial
// input, heartbeat and events live.
//
// run(seconds) runs it for a while: at least one pass, so run(0) handles
// what is ready now. _wait(seconds) makes one pass that waits at most that
// long for something to happen: the blocking iterator gps.readings() is
// built on it. _glib_step() lets another loop own the waiting: it
// dispatches what is ready without blocking and says what to wait for
// next (the context's descriptors and its timeout), so asyncio can watch
// those descriptors itself (trevanqo/_asyncio_glib.py) and nothing polls.
//
// While a pass waits the GIL is released, and it is taken again by each
// event that calls into Python, so other Python threads run meanwhile; the
// component itself stays on this thread. Ctrl-C ends a run or a wait with
// KeyboardInterrupt.
#pragma once

#include <pybind11/pybind11.h>

namespace trevanqo::python {

void define_main_loop(pybind11::module_& module);

// Called after each call from Python into an object: a source that call
// attached to the context must be watched before the other loop waits
// again (see _glib_on_call), and a handler's SystemExit (end_loop_with)
// ends the call. Needs the GIL.
void after_call_into_object();

// Keeps the SystemExit that an event handler raised, for the loop that
// delivered the event (run, readings(), an asyncio step) or the call into
// an object that raised it to raise when it returns, as a plain Python
// callback's would end its program. The first one wins. Needs the GIL.
void end_loop_with(const pybind11::error_already_set& exit);

}  // namespace trevanqo::python
