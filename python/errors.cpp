#include "errors.h"

#include <cstdint>

#include <pybind11/eval.h>

#include "automation/result_codes.h"

namespace trevanqo::python {

using automation::Error;
using automation::HRESULT;

namespace {

// Exception classes are ordinary Python classes: a user's reading-like
// object may raise AutomationError(hresult, source, description) itself.
constexpr const char* ERROR_CLASSES = R"PY(
class AutomationError(Exception):
    """An automation error: a failing result code with its error info.

    hresult: the result code as a signed 32-bit integer (0x800A01B6 is
    -2146827850); source and description: the error-info texts.
    Raise it from a reading-like object or an event handler to fail the
    call with that code.
    """

    def __init__(self, hresult, source="", description=""):
        super().__init__(hresult, source, description)
        self.hresult = hresult
        self.source = source
        self.description = description

    def __str__(self):
        return "%s (0x%08X, %s)" % (self.description, self.hresult & 0xFFFFFFFF, self.source)


class MemberNotFoundError(AutomationError, AttributeError):
    """The object has no member of that name (0x800A01B6)."""
)PY";

PyObject* automation_error_type = nullptr;
PyObject* member_not_found_type = nullptr;

// The Python exception behind the last result code that
// report_python_exception made, on this (the only) thread. Raw, so that no
// destructor runs after the interpreter has gone.
PyObject* kept_cause = nullptr;
HRESULT kept_cause_number = 0;

// Exceptions that are no fault of the member that raised them: the
// interpreter's own limits and the user's interrupt. They come back to the
// Python caller as themselves, so Ctrl-C and RecursionError behave as in
// plain Python however deep inside the component they were raised.
bool passes_through(PyObject* exception) {
    return PyObject_IsInstance(exception, PyExc_Exception) != 1 ||
           PyObject_IsInstance(exception, PyExc_RecursionError) == 1 ||
           PyObject_IsInstance(exception, PyExc_MemoryError) == 1;
}

void raise_automation_error(const Error& error) {
    if (kept_cause && kept_cause_number == error.number() && passes_through(kept_cause)) {
        PyObject* original = kept_cause;
        kept_cause = nullptr;
        forget_python_cause();
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(original)), original);
        Py_DECREF(original);
        return;
    }
    PyObject* type = error.number() == automation::E_NOT_SUPPORTED ? member_not_found_type : automation_error_type;
    py::object exception = py::reinterpret_borrow<py::object>(type)(error.number(), error.source(),
                                                                   error.description());
    if (kept_cause && kept_cause_number == error.number()) {
        PyException_SetCause(exception.ptr(), kept_cause);  // takes the reference
        kept_cause = nullptr;
    }
    forget_python_cause();
    PyErr_SetObject(type, exception.ptr());
}

HRESULT as_result_code(py::handle number) {
    // Accept the unsigned spelling (0x800A01B6) as well as the signed one.
    auto bits = static_cast<std::uint32_t>(PyLong_AsUnsignedLongLongMask(number.ptr()));
    if (PyErr_Occurred()) {
        PyErr_Clear();
        return automation::DISP_E_EXCEPTION;
    }
    return static_cast<HRESULT>(bits);
}

}  // namespace

void define_errors(py::module_& module) {
    py::dict scope;
    scope["__name__"] = "trevanqo";
    scope["__builtins__"] = py::module_::import("builtins");
    py::exec(ERROR_CLASSES, scope);
    py::object automation_error = scope["AutomationError"];
    py::object member_not_found = scope["MemberNotFoundError"];
    module.attr("AutomationError") = automation_error;
    module.attr("MemberNotFoundError") = member_not_found;
    automation_error_type = automation_error.release().ptr();
    member_not_found_type = member_not_found.release().ptr();

    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const Error& e) {
            raise_automation_error(e);
        }
    });
}

Error host_error(HRESULT number, std::string description) {
    return Error(number, "trevanqo", std::move(description));
}

HRESULT report_python_exception(py::error_already_set& error) {
    py::object value = error.value();
    HRESULT number = automation::DISP_E_EXCEPTION;
    std::string source;
    std::string description;
    if (PyObject_IsInstance(value.ptr(), automation_error_type) == 1) {
        number = as_result_code(value.attr("hresult"));
        source = py::str(value.attr("source"));
        description = py::str(value.attr("description"));
        // A success code cannot fail a call.
        if (automation::succeeded(number)) number = automation::DISP_E_EXCEPTION;
    } else {
        source = py::str(py::type::handle_of(value).attr("__qualname__"));
        description = py::str(value);
    }
    automation::set_error_info(Error(number, source, description));

    forget_python_cause();
    kept_cause = value.release().ptr();
    kept_cause_number = number;
    return number;
}

void forget_python_cause() {
    Py_CLEAR(kept_cause);
    kept_cause_number = 0;
}

}  // namespace trevanqo::python
