/*
 * Turns attribute reads, assignments and calls on a Python proxy into Invoke calls on an
 * automation object, and the answers back into Python values. A name goes through the object's
 * member table to a Member, whose type information, if there is any, decides between reading a
 * value at once and handing out a callable. Without it, a trial read decides. One helper makes
 * these calls and raises failures as Python exceptions; only the trial read looks at the result
 * code itself. Objects that come back take their Python class from a dictionary shared by the
 * module, so a class must be bound before such objects arrive.
 */
#include "proxy.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "automation/ascii.h"
#include "automation/create_object.h"
#include "automation/error.h"
#include "automation/late_bound.h"
#include "errors.h"
#include "main_loop.h"
#include "values.h"

namespace trevanqo::python {

using namespace automation;

namespace {

// The hook after the call stands before the check of the result code, so it runs for failed calls
// as well.
Variant invoke(Dispatch& object, DISPID id, std::uint16_t flags, Variant* args, std::size_t count) {
    forget_python_cause();
    Variant result;
    HRESULT hr = object.Invoke(id, flags, args, count, &result);
    after_call_into_object();
    if (failed(hr)) throw_invoke_error(hr);
    return result;
}

// The answers of an object that has the name but wants arguments for it.
bool wants_arguments(HRESULT hr) {
    // DISP_E_MEMBERNOTFOUND belongs here because an object may answer so when the name exists only
    // as a method and is asked for as a property.
    return hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_PARAMNOTOPTIONAL;
}

// The starting value of an output: the declared type's zero, so that the
// dispatch layer's conversion of the argument cannot fail.
Variant zero_of(const TypeRef& type) {
    // The width follows the declared type: 16 bits for Integer, 32 for Long and Enum. Variant and
    // Void leave the switch and give an empty Variant, which has no type to keep to.
    switch (type.kind) {
        case TypeKind::Integer: return Variant(std::int16_t{0});
        case TypeKind::Long:
        case TypeKind::Enum: return Variant(std::int32_t{0});
        case TypeKind::Single: return Variant(0.0f);
        case TypeKind::Double: return Variant(0.0);
        case TypeKind::Date: return Variant::date(0.0);
        case TypeKind::String: return Variant(std::string());
        case TypeKind::Boolean: return Variant(false);
        case TypeKind::Interface: return Variant::nothing();
        case TypeKind::Variant:
        case TypeKind::Void: break;
    }
    return Variant();
}

// Positions count from 0 over the whole parameter list, inputs included.
bool is_output(const Member& member, std::size_t position) {
    return std::find(member.outputs.begin(), member.outputs.end(), position) != member.outputs.end();
}

std::string address_text(const void* p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", p);
    return buffer;
}

// Keyword arguments, each taken at most once, matched by parameter name
// without regard to case.
class Keywords {
public:
    // The names are copied but the values are borrowed handles, so this object must not outlive
    // the kwargs it was built from.
    explicit Keywords(const py::kwargs& kwargs) {
        for (auto [key, value] : kwargs) entries_.push_back({py::cast<std::string>(key), value, false});
    }
    // An empty handle means no match; a keyword given as None still yields a handle that tests
    // true. A parameter without a name can't be given by keyword. Of two keywords that differ only
    // in case, such as a=1 and A=2, the first is taken and the second stays for check_all_taken to
    // refuse.
    py::handle take(std::string_view name) {
        if (name.empty()) return {};
        for (Entry& e : entries_) {
            if (!e.taken && iequals(e.name, name)) {
                e.taken = true;
                return e.value;
            }
        }
        return {};
    }
    // Makes sense only once every parameter has had its turn. It also catches a keyword for a
    // parameter already filled by position: in Add(1, a=2) the 1 fills `a`, the keyword is never
    // asked for, and TypeError names it.
    void check_all_taken(std::string_view member) const {
        for (const Entry& e : entries_)
            if (!e.taken)
                throw py::type_error(std::string(member) + "() got an unexpected keyword argument '" + e.name + "'");
    }

private:
    struct Entry {
        std::string name;
        py::handle value;
        bool taken;
    };
    std::vector<Entry> entries_;
};

// Interface name -> typed class, filled by trevanqo/_api.py at import.
// Raw, so that no destructor runs after the interpreter has gone.
PyObject* bound_classes = nullptr;

// An exact comparison of types, so a script's own subclass of Object counts as typed too, whether
// or not it is bound to an interface.
bool is_typed(py::handle self) { return reinterpret_cast<PyObject*>(Py_TYPE(self.ptr())) != py::type::of<Proxy>().ptr(); }

// One leading underscore is enough, so a member of the object whose name starts with one is
// reached through _get, _set or _call, not as an attribute.
bool is_python_name(const std::string& name) { return name.starts_with("_"); }

// The generic routine is called directly because an ordinary setattr would come back into the
// proxy's own __setattr__ and recurse.
void generic_set(py::handle self, py::handle name, py::handle value) {
    if (PyObject_GenericSetAttr(self.ptr(), name.ptr(), value.ptr()) != 0) throw py::error_already_set();
}

}  // namespace

py::object to_python_object(Proxy proxy) {
    py::object plain = py::cast(std::move(proxy));
    const InterfaceInfo* info = plain.cast<const Proxy&>().object().GetTypeInfo();
    if (!info || !bound_classes) return plain;
    // The reference is borrowed from the dictionary, which keeps the class alive.
    PyObject* cls = PyDict_GetItemString(bound_classes, std::string(info->name).c_str());
    if (!cls) return plain;
    py::handle type(cls);
    // __new__ followed by Object's own __init__ bypasses any __init__ of the typed class. The
    // argument is a Proxy, so the overload that copies is chosen: both proxies share one object
    // and one member table, and nothing new is created.
    py::object typed = type.attr("__new__")(type);
    py::type::of<Proxy>().attr("__init__")(typed, plain);
    return typed;
}

// `object_` is declared before `members_`, so it is already filled when the table is looked up
// through it; the parameter has been moved from by then. The object must not be empty.
Proxy::Proxy(Ref<Dispatch> object) : object_(std::move(object)), members_(MemberTable::of(*object_)) {}

py::object Proxy::get(const std::string& name) const {
    const Member& member = members_->find(*object_, name);
    if (member.is_plain_property())
        return to_python(invoke(*object_, member.id, DISPATCH_PROPERTYGET, nullptr, 0));
    // Nothing is invoked yet. A property get that isn't plain comes back as a callable too, and
    // call() later invokes it with DISPATCH_PROPERTYGET.
    if (member.method || member.get) return py::cast(Method(*this, member, name));
    if (member.described())  // a property with a let and no get
        return to_python(invoke(*object_, member.id, DISPATCH_PROPERTYGET, nullptr, 0));

    // No type information: a property, unless the object asks for arguments.
    forget_python_cause();
    // Invoke is called directly here, since a refusal for want of arguments is an answer and not
    // yet an error.
    Variant result;
    HRESULT hr = object_->Invoke(member.id, DISPATCH_PROPERTYGET, nullptr, 0, &result);
    after_call_into_object();
    if (succeeded(hr)) return to_python(result);
    if (!wants_arguments(hr)) throw_invoke_error(hr);
    // The refusal has been dealt with, so the error info it may have left must not be picked up by
    // a later failure. A Twice(x) that answers the empty read with DISP_E_BADPARAMCOUNT ends here
    // as a callable.
    clear_error_info();
    return py::cast(Method(*this, member, name));
}

void Proxy::set(const std::string& name, py::handle value) const {
    const Member& member = members_->find(*object_, name);
    TypeRef declared{TypeKind::Variant};
    // The new value is the last parameter of a put, so its type steers the conversion. Without a
    // described put the value is converted as a Variant.
    if (member.put && !member.put->params.empty()) declared = member.put->params.back().type;
    Variant argument = from_python(value, declared);
    invoke(*object_, member.id, DISPATCH_PROPERTYPUT, &argument, 1);
}

py::object Proxy::call(const Member& member, const py::args& args, const py::kwargs& kwargs) const {
    const MemberInfo* info = member.method ? member.method : member.get;
    if (!info) {
        if (!kwargs.empty()) throw py::type_error("keyword arguments need the object's type information");
        std::vector<Variant> values;
        for (py::handle a : args) values.push_back(from_python(a));
        // With no type information the member may be either kind, so both flags are sent and the
        // object chooses.
        return to_python(invoke(*object_, member.id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, values.data(),
                                values.size()));
    }

    const auto params = info->params;
    // One slot per parameter, indexed by its position. The vector must not be resized after this,
    // because `values` holds references into its elements.
    std::vector<Variant> outputs(params.size());
    std::vector<Variant> values(params.size());
    std::vector<bool> given(params.size(), false);
    Keywords keywords(kwargs);
    // Counts the positional arguments used up, not parameters, because outputs take none. With
    // parameters (in a, out b, in c), the call (1, 2) gives 1 to `a` and 2 to `c`.
    std::size_t next = 0;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (is_output(member, i)) {
            outputs[i] = zero_of(params[i].type);
            values[i] = Variant::by_ref(outputs[i]);
            given[i] = true;
        } else if (next < args.size()) {
            values[i] = from_python(args[next++], params[i].type);
            given[i] = true;
        } else if (py::handle value = keywords.take(params[i].name)) {
            values[i] = from_python(value, params[i].type);
            given[i] = true;
        }
    }
    keywords.check_all_taken(info->name);

    // Trailing parameters not given are left out; a gap before the last
    // one given is filled with the default, as a host fills a skipped
    // optional argument.
    std::size_t count = params.size();
    while (count > 0 && !given[count - 1]) --count;
    // For Add(1, c=5), with b defaulting to 20, `given` is true, false, true: count stays 3 and
    // the values become 1, 20, 5. For Add(1) count drops to 1 and the object receives one
    // argument. Outputs count as given, so an optional parameter before a trailing output is
    // filled, not dropped.
    for (std::size_t i = 0; i < count; ++i) {
        if (given[i]) continue;
        // Only gaps are checked here. A required parameter missing at the end has been cut off
        // already, and the object judges the shorter count.
        if (!params[i].optional)
            throw host_error(DISP_E_PARAMNOTOPTIONAL,
                             "Parameter not optional: " + std::string(params[i].name) + " of " + std::string(info->name));
        values[i] = Variant(params[i].default_value);
    }
    // Surplus arguments exist only when every input took a positional one, so nothing was cut in
    // that case and they land after the last parameter.
    values.resize(count);
    // Surplus arguments go on, for the object to refuse the count.
    for (; next < args.size(); ++next) values.push_back(from_python(args[next]));

    const std::uint16_t flags = info->kind == MemberKind::Method ? DISPATCH_METHOD : DISPATCH_PROPERTYGET;
    Variant result = invoke(*object_, member.id, flags, values.data(), values.size());
    if (member.outputs.empty()) return to_python(result);
    py::list items;
    // The outputs are read after the call, once the object has written through the references. A
    // member without a result and with one output still returns a tuple, of one item.
    if (info->result.kind != TypeKind::Void) items.append(to_python(result));
    for (std::size_t i : member.outputs) items.append(to_python(outputs[i]));
    return py::tuple(items);
}

// A name that is a property works here too: call() falls back to its get and sends the property
// flag.
py::object Proxy::call_by_name(const std::string& name, const py::args& args, const py::kwargs& kwargs) const {
    return call(members_->find(*object_, name), args, kwargs);
}

py::list Proxy::member_names() const {
    std::vector<std::string> names;
    if (const InterfaceInfo* info = members_->info())
        for (const MemberInfo& m : info->members) names.emplace_back(m.name);
    // A property with a get and a put is listed twice under one name. Sorting puts the two side by
    // side, which unique needs to drop one.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    py::list list;
    for (const std::string& n : names) list.append(n);
    return list;
}

// The address is that of the object behind the proxy, so two proxies of one object print alike.
std::string Proxy::repr() const {
    std::string text = "<trevanqo.Object ";
    if (const InterfaceInfo* info = members_->info()) text += std::string(info->name) + " ";
    return text + "at " + address_text(object_.get()) + ">";
}

std::string Method::repr() const { return "<trevanqo.Method " + name_ + " of " + owner_.repr() + ">"; }

void define_proxy(py::module_& module) {
    py::class_<Proxy>(module, "Object",
                      "A late-bound automation object: attributes are its properties and methods, by name.\n\n"
                      "Object(progid) creates the class registered under `progid`, as CreateObject does;\n"
                      "Object(other) is one more proxy of the object behind `other`.")
        .def(py::init([](const std::string& progid) {
                 forget_python_cause();
                 return Proxy(trevanqo::automation::CreateObject(progid));
             }),
             py::arg("progid"))
        .def(py::init([](const Proxy& other) { return other; }), py::arg("other"))
        // Every attribute but Python's own (__class__, _get ...) is a member;
        // asking the object first spares the failed ordinary lookup that
        // __getattr__ would wait for. A typed class's own descriptors come
        // first, and a member it does not describe is still reached by name.
        .def("__getattribute__",
             [](py::handle self, py::str name) -> py::object {
                 std::string text = name;
                 // This hook replaces the whole of attribute lookup, so the generic lookup has to
                 // be called by hand where Python's own rules should apply.
                 if (is_python_name(text) || is_typed(self)) {
                     PyObject* own = PyObject_GenericGetAttr(self.ptr(), name.ptr());
                     if (own) return py::reinterpret_steal<py::object>(own);
                     // Only an AttributeError on a typed class falls through to the lookup by
                     // name; other exceptions reach the script unchanged.
                     if (is_python_name(text) || !PyErr_ExceptionMatches(PyExc_AttributeError))
                         throw py::error_already_set();
                     // The error indicator must be clear before more Python code runs, or the old
                     // error would surface there.
                     PyErr_Clear();
                 }
                 return self.cast<const Proxy&>().get(text);
             })
        .def("__setattr__",
             [](py::handle self, py::str name, py::handle value) {
                 std::string text = name;
                 if (is_typed(self)) {
                     // The class's own property, set straight through its
                     // descriptor; a read-only one refuses as in Python.
                     PyObject* declared = _PyType_Lookup(Py_TYPE(self.ptr()), name.ptr());
                     // Properties have a set slot and plain functions don't, which separates the
                     // two cases below. The lookup gave a borrowed reference, so nothing is
                     // released.
                     if (declared && Py_TYPE(declared)->tp_descr_set) {
                         if (Py_TYPE(declared)->tp_descr_set(declared, self.ptr(), value.ptr()) != 0)
                             throw py::error_already_set();
                         return;
                     }
                     if (declared) return generic_set(self, name, value);  // a method: refused as in Python
                 }
                 if (is_python_name(text)) return generic_set(self, name, value);
                 self.cast<const Proxy&>().set(text, value);
             })
        .def("_get", &Proxy::get, py::arg("name"), "Gets the property `name`, by name.")
        .def("_set", &Proxy::set, py::arg("name"), py::arg("value"), "Puts `value` into the property `name`.")
        .def("_call", &Proxy::call_by_name, py::arg("name"),
             "Calls the method `name` with the arguments given, by name.")
        .def("__dir__",
             [](py::handle self) -> py::object {
                 py::list names = self.cast<const Proxy&>().member_names();
                 if (!is_typed(self)) return names;
                 py::set all(names);
                 // object's __dir__ is called by name because dir(self) would re-enter this
                 // function. The set merges names that both sources give.
                 for (py::handle own : py::module_::import("builtins").attr("object").attr("__dir__")(self))
                     all.add(own);
                 return py::module_::import("builtins").attr("sorted")(all);
             })
        .def("__repr__",
             [](py::handle self) {
                 if (!is_typed(self)) return self.cast<const Proxy&>().repr();
                 return "<trevanqo." + py::cast<std::string>(py::type::handle_of(self).attr("__qualname__")) +
                        " at " + address_text(self.cast<const Proxy&>().ref().get()) + ">";
             })
        .def("__eq__",
             [](const Proxy& self, py::handle other) -> py::object {
                 // NotImplemented lets Python try the other operand and then fall back to
                 // identity, so comparing with something that isn't a proxy gives False instead of
                 // an error.
                 if (!py::isinstance<Proxy>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 // Equality means the same object, not equal contents; a plain and a typed proxy
                 // of one object are equal. The hash below uses the same pointer, as equal keys
                 // must hash alike.
                 return py::bool_(self.ref().get() == other.cast<const Proxy&>().ref().get());
             })
        .def("__hash__", [](const Proxy& self) { return std::hash<const void*>()(self.ref().get()); });

    // The typed classes' plain properties: a getter and a setter in C++
    // that know their member's name, so that reading a property costs no
    // Python frame over the late-bound get.
    module.def(
        "_property",
        [](const std::string& name, bool settable, const std::string& doc) {
            // The name is captured by value, since the getter lives on long after this call
            // returns.
            py::cpp_function get([name](const Proxy& self) { return self.get(name); });
            py::object set = py::none();
            // Left as None, the property refuses assignment with AttributeError, as a read-only
            // one does in Python.
            if (settable) set = py::cpp_function([name](const Proxy& self, py::handle value) { self.set(name, value); });
            return py::module_::import("builtins").attr("property")(get, set, py::none(), doc);
        },
        py::arg("name"), py::arg("settable"), py::arg("doc"),
        "A property that gets (and, if `settable`, puts) the member `name` by name.");

    module.def(
        "_bind_class",
        [](const std::string& interface_name, py::handle cls) {
            if (!bound_classes) bound_classes = PyDict_New();
            // The dictionary takes its own reference to the class. Binding an interface again
            // replaces the class for objects that come back later; existing proxies keep theirs.
            if (PyDict_SetItemString(bound_classes, interface_name.c_str(), cls.ptr()) != 0)
                throw py::error_already_set();
        },
        py::arg("interface"), py::arg("cls"),
        "Makes objects of the interface named `interface` come back as instances of `cls`,\n"
        "a subclass of Object.");

    // No constructor is exposed, so a script gets one of these only from reading an attribute.
    py::class_<Method>(module, "Method", "A method of an automation object, called by name.")
        .def("__call__", &Method::operator())
        .def("__repr__", &Method::repr);
}

}  // namespace trevanqo::python
