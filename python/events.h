// Events: trevanqo.connect(source, handler) and trevanqo.Connection.
//
// The connection is a sink of the event interface __GPS, connected through
// the source's connection point. Each event calls the handler's method of
// the same name (found as a reading-like object's attributes are, exact
// name first): NewReading(position), Unlocked(), NoData(). An event the
// handler has no method for is skipped. An exception in a handler is
// reported as Python reports an unraisable exception (sys.unraisablehook,
// by default a message on stderr) and the component goes on; a
// KeyboardInterrupt is passed on to the main loop instead.
//
// The connection holds a reference to its source until disconnect(), even
// when the script drops the Connection object: events flow until then.
#pragma once

#include <pybind11/pybind11.h>

namespace trevanqo::python {

namespace py = pybind11;

void define_events(py::module_& module);

}  // namespace trevanqo::python
