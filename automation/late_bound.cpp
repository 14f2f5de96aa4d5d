/*
 * Reaches a member by name in two steps, GetIDsOfNames for its id and then Invoke with that id.
 * The overloads taking a Variant unwrap the object and pass on to those taking a Dispatch. A
 * failed result from either step goes through throw_invoke_error, which throws it as an Error.
 */
#include "automation/late_bound.h"

#include "automation/error.h"

namespace trevanqo::automation {

namespace {

Dispatch& object_of(const Variant& v) {
    // A variant can be of object type and still hold no object, so both are tested before the
    // dereference.
    if (!v.is_object() || !v.object()) throw Error::object_required();
    return *v.object();
}

DISPID id_of(Dispatch& object, std::string_view name) {
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object.GetIDsOfNames(name.data(), name.size(), &id);
    if (failed(hr)) throw_invoke_error(hr);
    return id;
}

}  // namespace

void throw_invoke_error(HRESULT hr) {
    if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND) {
        // The replacement error brings its own text, so stored details must not linger on the
        // thread.
        clear_error_info();
        throw Error::not_supported();
    }
    throw take_error_info(hr);
}

Variant get_property(Dispatch& object, std::string_view name) {
    // Holds a reference for the whole call, so the object outlives a member that drops the
    // caller's last reference to it.
    Ref<Dispatch> keep(&object);
    DISPID id = id_of(object, name);
    Variant result;
    HRESULT hr = object.Invoke(id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, nullptr, 0, &result);
    if (failed(hr)) throw_invoke_error(hr);
    return result;
}

void put_property(Dispatch& object, std::string_view name, const Variant& value) {
    Ref<Dispatch> keep(&object);
    DISPID id = id_of(object, name);
    // Invoke takes a pointer to non-const arguments, so it gets a copy instead of the caller's
    // const value.
    Variant arg(value);
    HRESULT hr = object.Invoke(id, DISPATCH_PROPERTYPUT, &arg, 1, nullptr);
    if (failed(hr)) throw_invoke_error(hr);
}

Variant call_method(Dispatch& object, std::string_view name, std::span<Variant> args) {
    Ref<Dispatch> keep(&object);
    DISPID id = id_of(object, name);
    Variant result;
    HRESULT hr = object.Invoke(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args.data(), args.size(), &result);
    if (failed(hr)) throw_invoke_error(hr);
    return result;
}

Variant get_property(const Variant& object, std::string_view name) { return get_property(object_of(object), name); }
void put_property(const Variant& object, std::string_view name, const Variant& value) {
    put_property(object_of(object), name, value);
}
Variant call_method(const Variant& object, std::string_view name, std::span<Variant> args) {
    return call_method(object_of(object), name, args);
}

}  // namespace trevanqo::automation
