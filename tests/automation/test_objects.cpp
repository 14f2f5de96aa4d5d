/*
 * Describes the Probe object twice: static tables give each member's name, identifier, kind and
 * parameter types, and bindings() pairs the same identifiers and kinds with lambdas that do the
 * work. The two have to agree, since identifier and kind are what they share. The lambdas read
 * arguments by position, hand results back through the Variant or set_output, and report failure
 * by throwing Error.
 */
#include "test_objects.h"

#include <cmath>

namespace trevanqo::automation::testing {

namespace {

constexpr ParamInfo value_let_params[] = {{"newValue", {TypeKind::Single}}};
// The two flags after a type are by-reference and optional, so offset is passed by value and
// becomes 10 when left out.
constexpr ParamInfo scale_params[] = {
    {"factor", {TypeKind::Single}},
    {"offset", {TypeKind::Long}, false, true, 10},
};
constexpr ParamInfo split_params[] = {
    {"number", {TypeKind::Double}},
    {"whole", {TypeKind::Long}, true},
    {"fraction", {TypeKind::Double}, true},
};
constexpr ParamInfo fail_params[] = {
    {"number", {TypeKind::Long}},
    {"description", {TypeKind::String}},
};

constexpr MemberInfo probe_members[] = {
    {"Value", 1, MemberKind::PropertyGet, {}, {TypeKind::Single}},
    {"Value", 1, MemberKind::PropertyPut, value_let_params},
    {"Scale", 2, MemberKind::Method, scale_params, {TypeKind::Double}},
    {"Split", 3, MemberKind::Method, split_params},
    {"Fail", 4, MemberKind::Method, fail_params},
    {"Name", 5, MemberKind::PropertyGet, {}, {TypeKind::String}},
    {"Drop_Self", 6, MemberKind::Method, {}},
};

constexpr InterfaceInfo probe_interface{
    .name = "IProbe", .guid = ProbeInterface::iid, .dual = true, .members = probe_members};

}  // namespace

Ref<Probe> Probe::create(bool* destroyed) { return Ref<Probe>(new Probe(destroyed)); }

HRESULT Probe::QueryInterface(const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IDispatch || iid == ProbeInterface::iid) {
        AddRef();
        *out = static_cast<Dispatch*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

const InterfaceInfo& Probe::type_info() { return probe_interface; }

std::span<const MemberBinding<Probe>> Probe::bindings() {
    static const MemberBinding<Probe> table[] = {
        {1, MemberKind::PropertyGet, [](Probe& p, Arguments&, Variant& r) { r = Variant(p.value); }},
        {1, MemberKind::PropertyPut, [](Probe& p, Arguments& a, Variant&) { p.value = a[0].r4(); }},
        {2, MemberKind::Method,
         [](Probe& p, Arguments& a, Variant& r) {
             ++p.scale_calls;
             // The product is taken in double: value 2, factor 1.5 and offset 10 give 13.
             r = Variant(static_cast<double>(p.value) * a[0].r4() + a[1].i4());
         }},
        {3, MemberKind::Method,
         [](Probe&, Arguments& a, Variant&) {
             // trunc cuts toward zero, so -2.75 gives whole -2 and fraction -0.75, both with the
             // input's sign.
             const double number = a[0].r8();
             const double whole = std::trunc(number);
             a.set_output(1, Variant(static_cast<std::int32_t>(whole)));
             a.set_output(2, Variant(number - whole));
         }},
        {4, MemberKind::Method,
         [](Probe&, Arguments& a, Variant&) { throw Error(a[0].i4(), "Probe", a[1].string()); }},
        {5, MemberKind::PropertyGet, [](Probe&, Arguments&, Variant& r) { r = Variant("probe"); }},
        {6, MemberKind::Method,
         [](Probe& p, Arguments&, Variant&) {
             // The pointer is copied first because reset() may delete the probe, and its members
             // are then out of reach.
             bool* destroyed = p.destroyed_;
             p.self.reset();
             alive_after_drop = !*destroyed;
         }},
    };
    return table;
}

}  // namespace trevanqo::automation::testing
