// A Python object as an automation object: how a script's own object
// serves as a reading-like argument.
//
// Its members are its attributes. A name is matched exactly first, then
// without regard to case; a name it lacks is DISP_E_UNKNOWNNAME, which
// the component reports as 0x800A01B6 "Object doesn't support this
// property or method". A get reads the attribute (a call, if it is a
// method and the caller invokes it as one); a put assigns it. A name is
// resolved without evaluating it, so a property runs once per get. An
// exception raised by the object's code fails the call with its automation
// error (errors.h); RecursionError and KeyboardInterrupt come back to the
// Python caller as themselves. The wrapper holds a reference to the object for as long as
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
// one, else one that differs only in case, found without running it
// (inspect.getattr_static, then dir()). `dynamic` when only the class's
// __getattr__ can tell, at call time. Needs the GIL.
struct Attribute {
    std::string name;
    bool dynamic = false;
};
std::optional<Attribute> resolve_attribute(py::handle object, std::string_view name);

}  // namespace trevanqo::python
