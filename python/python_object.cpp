#include "python_object.h"

#include <cstdint>
#include <vector>

#include "automation/ascii.h"
#include "automation/error.h"
#include "errors.h"
#include "values.h"

namespace trevanqo::python {

using namespace automation;

namespace {

// Asked for by unwrap_python_object; no other object answers it.
constexpr Guid IID_PythonObject{0x3A51C0D2, 0x8E47, 0x4B19, {0x9C, 0x2E, 0x61, 0x0F, 0x7B, 0xD4, 0x15, 0xA8}};

// Runs Python code for a caller of the object layer: whatever it raises
// becomes a result code and error info.
template <class Body>
HRESULT guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (py::error_already_set& e) {
        return report_python_exception(e);
    } catch (const Error& e) {
        set_error_info(e);
        return e.number();
    } catch (const std::exception& e) {
        set_error_info(Error(E_UNEXPECTED, "trevanqo", e.what()));
        return E_UNEXPECTED;
    }
}

// The C stack that nested calls into Python objects may take, from the
// outermost one on: a quarter of the usual 8 MiB, some thousands of levels.
constexpr std::size_t NESTING_STACK_BUDGET = 2u << 20;

// Enters one level of a call into a Python object, or raises
// RecursionError (the Python error indicator) when it may not. Needs the
// GIL, which also guards the thread-local depth's outermost frame.
class NestingGuard {
public:
    NestingGuard() {
        const auto here = reinterpret_cast<std::uintptr_t>(&entered_);
        if (depth_ == 0) outermost_ = here;
        const std::uintptr_t used = outermost_ > here ? outermost_ - here : here - outermost_;
        if (used > NESTING_STACK_BUDGET) {
            PyErr_SetString(PyExc_RecursionError,
                            "maximum recursion depth exceeded in a Python object called by the component");
            return;
        }
        if (Py_EnterRecursiveCall(" in a Python object called by the component") != 0) return;
        ++depth_;
        entered_ = true;
    }
    ~NestingGuard() {
        if (!entered_) return;
        --depth_;
        Py_LeaveRecursiveCall();
    }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    bool entered() const { return entered_; }

private:
    static thread_local int depth_;
    static thread_local std::uintptr_t outermost_;
    bool entered_ = false;
};

thread_local int NestingGuard::depth_ = 0;
thread_local std::uintptr_t NestingGuard::outermost_ = 0;

class PythonObject final : public RefCounted<Dispatch> {
public:
    explicit PythonObject(py::handle object) : object_(py::reinterpret_borrow<py::object>(object)) {}

    const py::object& object() const { return object_; }

    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IDispatch || iid == IID_PythonObject) {
            AddRef();
            *out = static_cast<Dispatch*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT GetIDsOfNames(const char* name, std::size_t length, DISPID* id) override {
        if (!id) return E_POINTER;
        *id = DISPID_UNKNOWN;
        py::gil_scoped_acquire gil;
        return guarded([&]() -> HRESULT {
            std::optional<Attribute> attribute = resolve_attribute(object_, std::string_view(name, length));
            if (!attribute) return DISP_E_UNKNOWNNAME;
            for (std::size_t i = 0; i < names_.size(); ++i) {
                if (names_[i].name == attribute->name) {
                    *id = static_cast<DISPID>(i + 1);
                    return S_OK;
                }
            }
            names_.push_back(std::move(*attribute));
            *id = static_cast<DISPID>(names_.size());
            return S_OK;
        });
    }

    HRESULT Invoke(DISPID id, std::uint16_t flags, Variant* args, std::size_t count, Variant* result) override {
        if (id < 1 || static_cast<std::size_t>(id) > names_.size()) return DISP_E_MEMBERNOTFOUND;
        if (count > 0 && !args) return E_POINTER;
        py::gil_scoped_acquire gil;
        clear_error_info();
        // A member that calls back into the component (a property that
        // asks r.Distance_To(self)) nests C++ frames in Python's: counting
        // them against the recursion limit, and bounding the C stack they
        // take whatever that limit is, ends deep nesting with RecursionError
        // before the stack runs out.
        NestingGuard nesting;
        if (!nesting.entered()) {
            py::error_already_set error;
            return report_python_exception(error);
        }
        const HRESULT hr = guarded([&]() -> HRESULT {
            const Attribute& attribute = names_[static_cast<std::size_t>(id - 1)];
            const char* name = attribute.name.c_str();
            if (flags & DISPATCH_PROPERTYPUT) {
                if (count != 1) return DISP_E_BADPARAMCOUNT;
                py::setattr(object_, name, to_python(args[0].target()));
                return S_OK;
            }
            // The one evaluation of the attribute (a property runs here).
            PyObject* got = PyObject_GetAttrString(object_.ptr(), name);
            if (!got) {
                // A name __getattr__ was left to answer, and did not.
                if (attribute.dynamic && PyErr_ExceptionMatches(PyExc_AttributeError)) {
                    PyErr_Clear();
                    return DISP_E_MEMBERNOTFOUND;
                }
                throw py::error_already_set();
            }
            py::object value = py::reinterpret_steal<py::object>(got);
            if ((flags & DISPATCH_METHOD) && PyCallable_Check(value.ptr())) {
                py::tuple call_args(count);
                for (std::size_t i = 0; i < count; ++i) call_args[i] = to_python(args[i].target());
                value = value(*call_args);
            } else if (count != 0) {
                return DISP_E_BADPARAMCOUNT;
            }
            if (result) *result = from_python(value);
            return S_OK;
        });
        return hr;
    }

private:
    ~PythonObject() override {
        if (!Py_IsInitialized()) {
            object_.release();  // the interpreter has gone, and the object with it
            return;
        }
        py::gil_scoped_acquire gil;
        object_ = py::object();
    }

    py::object object_;
    std::vector<Attribute> names_;  // dispatch identifier n is names_[n - 1]
};

}  // namespace

Ref<Dispatch> wrap_python_object(py::handle object) { return Ref<Dispatch>(new PythonObject(object)); }

py::object unwrap_python_object(Dispatch& object) {
    void* out = nullptr;
    if (failed(object.QueryInterface(IID_PythonObject, &out)) || !out) return {};
    Ref<Dispatch> wrapper = Ref<Dispatch>::adopt(static_cast<Dispatch*>(out));
    return static_cast<PythonObject*>(wrapper.get())->object();
}

std::optional<Attribute> resolve_attribute(py::handle object, std::string_view name) {
    // Looked up without running it: a property runs once, when it is
    // invoked, and an exception it raises reaches the caller from there.
    static PyObject* getattr_static = py::object(py::module_::import("inspect").attr("getattr_static")).release().ptr();
    static PyObject* missing = py::object(py::module_::import("builtins").attr("object")()).release().ptr();
    std::string exact(name);
    py::object found = py::reinterpret_borrow<py::object>(getattr_static)(object, exact, py::handle(missing));
    if (found.ptr() != missing) return Attribute{exact, false};
    PyObject* names = PyObject_Dir(object.ptr());
    if (!names) throw py::error_already_set();
    for (py::handle entry : py::reinterpret_steal<py::list>(names)) {
        std::string candidate = py::cast<std::string>(entry);
        if (iequals(candidate, name)) return Attribute{candidate, false};
    }
    // A class that makes attributes up in __getattr__ answers at call time.
    if (py::hasattr(py::type::handle_of(object), "__getattr__")) return Attribute{exact, true};
    return std::nullopt;
}

}  // namespace trevanqo::python
