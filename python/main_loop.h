// trevanqo.run(seconds): runs the GLib main loop for a while.
//
// The component's serial input and heartbeat are sources of GLib's default
// main context, so any loop over that context drives it: GLib.MainLoop of
// python3-gi, a GTK application, or this helper. A run makes at least one pass (run(0) handles what is ready now).
// The GIL is released while
// the loop waits and taken again by each event that calls into Python, so
// other Python threads run meanwhile; the component itself stays on this
// thread. Ctrl-C ends the run with KeyboardInterrupt.
#pragma once

#include <pybind11/pybind11.h>

namespace trevanqo::python {

void define_main_loop(pybind11::module_& module);

}  // namespace trevanqo::python
