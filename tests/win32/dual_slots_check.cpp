// dual_slots_check LIBRARY: the generated declarations of the dual
// interfaces (dual_interfaces.h) against the type library in LIBRARY (the
// DLL that embeds it). For each dual interface, every declared function
// sits at the vtable offset the library gives its slot, under the name the
// library gives it (get_/put_ for property gets and lets), with parameters
// of the same machine types, in the same order and number. A C++ client
// compiled from the header then calls the slots an early-bound client of
// the library calls, with the same arguments. (C++ has
// one type for a Date and a Double, and one for a Boolean and an Integer,
// so those pairs compare as their machine types.)
// Prints one line per interface and "dual slots: agree", or what differs.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The system's headers first: this program uses none of the object
// layer's, and the generated header needs them.
#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include "dual_interfaces.h"

namespace {

struct Slot {
    std::string name;
    long offset;
    std::string parameters;  // "R4* I4" and the like
};

// The machine type of a declared parameter.
template <class T>
struct MachineType;
template <> struct MachineType<SHORT> { static std::string text() { return "I2"; } };
template <> struct MachineType<LONG> { static std::string text() { return "I4"; } };
template <> struct MachineType<FLOAT> { static std::string text() { return "R4"; } };
template <> struct MachineType<DOUBLE> { static std::string text() { return "R8"; } };
template <> struct MachineType<BSTR> { static std::string text() { return "BSTR"; } };
template <> struct MachineType<VARIANT> { static std::string text() { return "VARIANT"; } };
template <> struct MachineType<trevanqo::dual::_GPS> { static std::string text() { return "_GPS"; } };
template <> struct MachineType<trevanqo::dual::_GPS_Reading> { static std::string text() { return "_GPS_Reading"; } };
template <class T> struct MachineType<T*> { static std::string text() { return MachineType<T>::text() + "*"; } };

template <class Interface, class... Parameters>
std::string parameters_of(HRESULT (STDMETHODCALLTYPE Interface::*)(Parameters...)) {
    std::string text;
    [[maybe_unused]] auto add = [&text](const std::string& type) {
        if (!text.empty()) text += ' ';
        text += type;
    };
    (add(MachineType<Parameters>::text()), ...);
    return text;
}

// The byte offset of a virtual function in its vtable. g++ on Windows
// follows the Itanium C++ ABI: the first word of a pointer to a virtual
// member function is one more than the function's offset in the vtable.
template <class Interface, class Function>
long vtable_offset(Function Interface::*function) {
    struct {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } raw;
    static_assert(sizeof(function) == sizeof(raw));
    std::memcpy(&raw, &function, sizeof raw);
    return static_cast<long>(raw.pointer) - 1;
}

std::string narrow(BSTR text) {
    std::string out;
    for (const wchar_t* c = text; c && *c; ++c) out += static_cast<char>(*c);
    return out;
}

// The machine type of a parameter the library describes.
std::string machine_type(ITypeInfo* info, const TYPEDESC& type) {
    switch (type.vt) {
        case VT_I2: case VT_BOOL: return "I2";
        case VT_I4: return "I4";
        case VT_R4: return "R4";
        case VT_R8: case VT_DATE: return "R8";
        case VT_BSTR: return "BSTR";
        case VT_VARIANT: return "VARIANT";
        case VT_PTR: return machine_type(info, *type.lptdesc) + "*";
        case VT_USERDEFINED: {
            ITypeInfo* target = nullptr;
            if (FAILED(info->GetRefTypeInfo(type.hreftype, &target))) return "?";
            TYPEATTR* attr = nullptr;
            target->GetTypeAttr(&attr);
            const TYPEKIND kind = attr->typekind;
            target->ReleaseTypeAttr(attr);
            BSTR name = nullptr;
            target->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
            std::string text = kind == TKIND_ENUM ? "I4" : narrow(name);
            SysFreeString(name);
            target->Release();
            return text;
        }
        default: return "VT" + std::to_string(type.vt);
    }
}

// The slots of the interface `iid` as the library lays them out.
std::vector<Slot> library_slots(ITypeLib* library, const GUID& iid, std::string& error) {
    std::vector<Slot> slots;
    ITypeInfo* listed = nullptr;
    if (FAILED(library->GetTypeInfoOfGuid(iid, &listed))) {
        error = "not in the library";
        return slots;
    }
    ITypeInfo* info = nullptr;
    HREFTYPE href = 0;
    if (FAILED(listed->GetRefTypeOfImplType(static_cast<UINT>(-1), &href)) ||
        FAILED(listed->GetRefTypeInfo(href, &info))) {
        listed->Release();
        error = "not a dual interface";
        return slots;
    }
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* f = nullptr;
        info->GetFuncDesc(i, &f);
        BSTR name = nullptr;
        UINT count = 0;
        info->GetNames(f->memid, &name, 1, &count);
        const char* prefix = f->invkind == INVOKE_PROPERTYGET ? "get_" : f->invkind == INVOKE_PROPERTYPUT ? "put_" : "";
        std::string parameters;
        for (SHORT p = 0; p < f->cParams; ++p) {
            if (p) parameters += ' ';
            parameters += machine_type(info, f->lprgelemdescParam[p].tdesc);
        }
        std::string full_name = prefix;
        full_name += narrow(name);
        slots.push_back({full_name, f->oVft, parameters});
        SysFreeString(name);
        info->ReleaseFuncDesc(f);
    }
    info->ReleaseTypeAttr(attr);
    info->Release();
    listed->Release();
    return slots;
}

bool agree(ITypeLib* library, const char* interface_name, const GUID& iid, const std::vector<Slot>& declared) {
    std::string error;
    const std::vector<Slot> slots = library_slots(library, iid, error);
    if (!error.empty()) {
        std::printf("%s: %s\n", interface_name, error.c_str());
        return false;
    }
    bool same = slots.size() == declared.size();
    if (!same) std::printf("%s: %zu slots declared, %zu in the library\n", interface_name, declared.size(), slots.size());
    for (std::size_t i = 0; i < slots.size() && i < declared.size(); ++i) {
        const Slot& d = declared[i];
        const Slot& l = slots[i];
        if (l.name == d.name && l.offset == d.offset && l.parameters == d.parameters) continue;
        std::printf("%s: slot %zu declared %s(%s) at %ld, in the library %s(%s) at %ld\n", interface_name, i,
                    d.name.c_str(), d.parameters.c_str(), d.offset, l.name.c_str(), l.parameters.c_str(), l.offset);
        same = false;
    }
    if (same)
        std::printf("%s: %zu slots agree, the first at offset %ld, e.g. %s(%s)\n", interface_name, slots.size(),
                    slots.front().offset, slots[2 % slots.size()].name.c_str(), slots[2 % slots.size()].parameters.c_str());
    return same;
}

#define DECLARED_SLOT(interface_name, function)                                   \
    {#function, vtable_offset(&trevanqo::dual::interface_name::function),          \
     parameters_of(&trevanqo::dual::interface_name::function)},

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 || FAILED(CoInitialize(nullptr))) return 2;
    ITypeLib* library = nullptr;
    if (FAILED(LoadTypeLibEx(argv[1], REGKIND_NONE, &library))) {
        std::puts("dual slots: the library did not load");
        return 1;
    }
    bool all = true;
    all &= agree(library, "_GPS", trevanqo::dual::_GPS::iid, {_GPS_SLOTS(DECLARED_SLOT)});
    all &= agree(library, "_GPS_Reading", trevanqo::dual::_GPS_Reading::iid, {_GPS_Reading_SLOTS(DECLARED_SLOT)});
    library->Release();
    CoUninitialize();
    if (all) std::puts("dual slots: agree");
    return all ? 0 : 1;
}
