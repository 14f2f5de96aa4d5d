// trevanqo.Object: a late-bound proxy of an automation object.
//
// The typed classes trevanqo.GPS and trevanqo.GPS_Reading (generated from
// the type library, trevanqo/_api.py) derive from it: their properties and
// methods are Python descriptors that call _get, _set and _call, and an
// object of an interface bound to such a class (_bind_class) comes back
// from the component as an instance of it.
//
// Attribute get, set and call go by name through the object's dispatch
// interface. With type information, a property's attribute is its value
// and a method's is a callable (trevanqo.Method); without it, an attribute
// is first read as a property, and becomes a callable that invokes it as
// method-or-property when the object refuses that read for want of
// arguments.
//
// A call passes its positional and keyword arguments (keywords by
// parameter name, with type information) in the order of the parameters;
// trailing optional ones may be left out, and a skipped optional one gets
// its declared default. By-reference outputs are not passed: they come
// back, after the result if there is one, as a tuple.
#pragma once

#include <memory>
#include <string>

#include <pybind11/pybind11.h>

#include "member_table.h"

namespace trevanqo::python {

namespace py = pybind11;

class Proxy {
public:
    explicit Proxy(Ref<automation::Dispatch> object);

    automation::Dispatch& object() const { return *object_; }
    const Ref<automation::Dispatch>& ref() const { return object_; }

    py::object get(const std::string& name) const;
    // Calls member `name` as a method, by name (the typed classes' methods).
    py::object call_by_name(const std::string& name, const py::args& args, const py::kwargs& kwargs) const;
    void set(const std::string& name, py::handle value) const;
    // Calls member `name` as a method.
    py::object call(const Member& member, const py::args& args, const py::kwargs& kwargs) const;

    py::list member_names() const;
    std::string repr() const;

private:
    Ref<automation::Dispatch> object_;
    std::shared_ptr<MemberTable> members_;
};

// A method of one object, ready to call.
class Method {
public:
    Method(Proxy owner, const Member& member, std::string name)
        : owner_(std::move(owner)), member_(&member), name_(std::move(name)) {}
    py::object operator()(const py::args& args, const py::kwargs& kwargs) const {
        return owner_.call(*member_, args, kwargs);
    }
    std::string repr() const;

private:
    Proxy owner_;  // keeps the object, and the member table, alive
    const Member* member_;
    std::string name_;
};

// `proxy` as a Python object: an instance of the typed class bound to its
// interface (trevanqo.GPS for _GPS ...), or a plain trevanqo.Object.
py::object to_python_object(Proxy proxy);

void define_proxy(py::module_& module);

}  // namespace trevanqo::python
