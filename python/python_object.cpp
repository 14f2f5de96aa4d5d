#include "python_object.h"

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
            std::optional<std::string> attribute = find_attribute(object_, std::string_view(name, length));
            if (!attribute) return DISP_E_UNKNOWNNAME;
            for (std::size_t i = 0; i < names_.size(); ++i) {
                if (names_[i] == *attribute) {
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
        return guarded([&]() -> HRESULT {
            const std::string& name = names_[static_cast<std::size_t>(id - 1)];
            if (flags & DISPATCH_PROPERTYPUT) {
                if (count != 1) return DISP_E_BADPARAMCOUNT;
                py::setattr(object_, name.c_str(), to_python(args[0].target()));
                return S_OK;
            }
            py::object value = py::getattr(object_, name.c_str());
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
    std::vector<std::string> names_;  // dispatch identifier n is names_[n - 1]
};

}  // namespace

Ref<Dispatch> wrap_python_object(py::handle object) { return Ref<Dispatch>(new PythonObject(object)); }

py::object unwrap_python_object(Dispatch& object) {
    void* out = nullptr;
    if (failed(object.QueryInterface(IID_PythonObject, &out)) || !out) return {};
    Ref<Dispatch> wrapper = Ref<Dispatch>::adopt(static_cast<Dispatch*>(out));
    return static_cast<PythonObject*>(wrapper.get())->object();
}

std::optional<std::string> find_attribute(py::handle object, std::string_view name) {
    std::string exact(name);
    if (py::hasattr(object, exact.c_str())) return exact;
    PyObject* names = PyObject_Dir(object.ptr());
    if (!names) throw py::error_already_set();
    for (py::handle entry : py::reinterpret_steal<py::list>(names)) {
        std::string candidate = py::cast<std::string>(entry);
        if (iequals(candidate, name)) return candidate;
    }
    return std::nullopt;
}

}  // namespace trevanqo::python
