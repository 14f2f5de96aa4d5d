// Automation errors on the Python side, in both directions.
//
// A failing call into an object raises trevanqo.AutomationError with the
// result code (signed, as automation bridges report it), source and
// description of the error-info object. "Object doesn't support this
// property or method" raises its subclass MemberNotFoundError, which is
// also an AttributeError, so that hasattr() and getattr(obj, name, default)
// behave on proxies as on any Python object.
//
// The other way round, an exception raised by Python code that an object
// calls (a reading-like object's attribute, an event handler) becomes a
// failing result code with error info; the Python exception is kept and
// becomes the __cause__ of the AutomationError that the same failure
// raises back in Python, so the user's own traceback is not lost.
#pragma once

#include <pybind11/pybind11.h>

#include "automation/error.h"

namespace trevanqo::python {

namespace py = pybind11;

// Defines AutomationError and MemberNotFoundError in `module`, and the
// translation of automation::Error thrown by bound functions.
void define_errors(py::module_& module);

// An error that the host itself raises (a missing argument, an object
// without events): source "trevanqo".
automation::Error host_error(automation::HRESULT number, std::string description);

// Turns the Python exception in `error` into a failing result code and
// the thread's error info. Needs the GIL.
automation::HRESULT report_python_exception(py::error_already_set& error);

// Forgets a Python exception kept by report_python_exception: each call
// from Python into an object starts clean.
void forget_python_cause();

}  // namespace trevanqo::python
