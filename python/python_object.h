// A Python object as an automation object: how a script's own object
// serves as a reading-like argument.
//
// Its members are its attributes. A name is matched exactly first, then
// without regard to case; a name it lacks is DISP_E_UNKNOWNNAME, which
// the component reports as 0x800A01B6 "Object doesn't support this
// property or method". A get reads the attribute (a call, if it is a
// method and the caller invokes it as one); a put assigns it. An exception
// raised by the object's code fails the call with its automation error
// (errors.h). The wrapper holds a reference to the object for as long as
// the component holds the wrapper; an object that comes back from the
// component comes back as itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <pybind11/pybind11.h>

#include "automation/dispatch.h"

namespace trevanqo::python {

namespace py = pybind11;
using automation::Ref;

Ref<automation::Dispatch> wrap_python_object(py::handle object);

// The Python object behind a wrapper, or an empty object for any other.
py::object unwrap_python_object(automation::Dispatch& object);

// The attribute of `object` that `name` means: the exact name if it has
// one, else one that differs only in case. Needs the GIL.
std::optional<std::string> find_attribute(py::handle object, std::string_view name);

}  // namespace trevanqo::python
