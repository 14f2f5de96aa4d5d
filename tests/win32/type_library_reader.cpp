/*
 * Turns the runtime's view of a type library into a description made of plain structures and
 * string views. read_type_library loads the file and runs one TypeLibraryReader, which goes over
 * the entries three times: interfaces and enumerations, then classes, then the interfaces'
 * members. An entry's index in the library is also its index in entries_, and that is how a type
 * reference finds its target. Whatever cannot be read or expressed is thrown as a Failure, which
 * ends the whole read and becomes the caller's error text.
 */
#include "tests/win32/type_library_reader.h"


#include "tools/win32/type_library_writer.h"

// The system's headers after the object layer's, whose names their macros
// (S_OK, interface) would rewrite.
#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>
#undef interface

#include "tools/win32/com_support.h"

namespace trevanqo::win32 {

using automation::CoclassInfo;
using automation::EnumInfo;
using automation::EnumMember;
using automation::InterfaceInfo;
using automation::MemberInfo;
using automation::MemberKind;
using automation::ParamInfo;
using automation::TypeEntry;
using automation::TypeKind;
using automation::TypeRef;

namespace {

// Carries the message for a failed runtime call and for content the description cannot express. It
// is caught in read_type_library and does not leave this file.
struct Failure {
    std::string what;
};

void check(HRESULT hr, const std::string& what) {
    if (FAILED(hr)) throw Failure{what + " failed (" + hex(hr) + ")"};
}

// Owns one string that the runtime returns through an out parameter. out() hands over the bare
// address without freeing an earlier string, so each object is filled once. A string that was
// never filled is null, which SysFreeString accepts.
class Bstr {
public:
    Bstr() = default;
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(b_); }
    BSTR* out() { return &b_; }
    std::string text() const { return narrow(b_); }

private:
    BSTR b_ = nullptr;
};

// The attributes of one entry, released with it.
class Attributes {
public:
    // When GetTypeAttr fails, check throws out of the constructor, so the destructor does not run
    // and nothing is released that was not obtained.
    explicit Attributes(ITypeInfo* info) : info_(info) { check(info->GetTypeAttr(&attr_), "reading type attributes"); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    ~Attributes() { info_->ReleaseTypeAttr(attr_); }
    const TYPEATTR* operator->() const { return attr_; }
    const TYPEATTR* get() const { return attr_; }

private:
    // Borrowed, with no reference added: the type info must outlive this object. Callers declare
    // its owner first, so that it is destroyed last.
    ITypeInfo* info_;
    TYPEATTR* attr_ = nullptr;
};

// With the default id the name is that of the type itself; with a member's id it is that member's.
std::string name_of(ITypeInfo* info, MEMBERID id = MEMBERID_NIL) {
    Bstr name;
    check(info->GetDocumentation(id, name.out(), nullptr, nullptr, nullptr), "reading a name");
    return name.text();
}

}  // namespace

class TypeLibraryReader {
public:
    TypeLibraryReader(ITypeLib* library, ReadLibrary& out) : library_(library), out_(out) {}

    void read() {
        TLIBATTR* attr = nullptr;
        check(library_->GetLibAttr(&attr), "reading the library's attributes");
        out_.library_.guid = from_guid(attr->guid);
        out_.library_.lcid = attr->lcid;
        out_.library_.major_version = attr->wMajorVerNum;
        out_.library_.minor_version = attr->wMinorVerNum;
        // The values were copied out above, because attr is no longer valid after this call.
        library_->ReleaseTLibAttr(attr);
        Bstr name, doc;
        // Index -1 asks for the library's own name and description instead of an entry's.
        check(library_->GetDocumentation(-1, name.out(), doc.out(), nullptr, nullptr), "reading the library's name");
        out_.library_.name = keep(name.text());
        out_.library_.description = keep(doc.text());

        // Interfaces and enumerations first, so that classes and member
        // types can point at what they name.
        const UINT count = library_->GetTypeInfoCount();
        // Sized once, before any entry is read, so that each pass can fill its entries in place by
        // index, in any order.
        out_.entries_.resize(count);
        for (UINT i = 0; i < count; ++i) read_entry(i, false);
        for (UINT i = 0; i < count; ++i) read_entry(i, true);
        // Members need the finished class list too: class_name searches it to name an object type.
        // An interface at index 0 may also mention an enumeration at index 5, which the first pass
        // has read by now.
        for (UINT i = 0; i < count; ++i) read_members(i);
        out_.library_.entries = out_.entries_;
    }

private:
    // The returned view stays valid because a deque does not move its elements when it grows at
    // the end. In a vector, growth would move the strings, and views of short ones, whose
    // characters lie inside the string object, would dangle.
    std::string_view keep(std::string text) { return out_.strings_.emplace_back(std::move(text)); }

    Released<ITypeInfo> entry_info(UINT index) {
        Released<ITypeInfo> info;
        check(library_->GetTypeInfo(index, info.out()), "reading entry " + std::to_string(index));
        return info;
    }

    // A dual interface is listed as its dispatch view; its slots are on
    // the interface it pairs with.
    Released<ITypeInfo> vtable_view(ITypeInfo* info) {
        Released<ITypeInfo> view;
        HREFTYPE href = 0;
        check(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &href), "finding the interface of a dual");
        check(info->GetRefTypeInfo(href, view.out()), "reaching the interface of a dual");
        return view;
    }

    // The index counts within the library that contains the type, so it is usable in entries_ only
    // when that library is the one being read. For a type from another library the same number
    // would pick an unrelated entry, hence the check of the owner first.
    UINT index_in_library(ITypeInfo* info, const std::string& where) {
        Released<ITypeLib> owner;
        UINT index = 0;
        check(info->GetContainingTypeLib(owner.out(), &index), "finding an entry's library");
        if (owner.p != library_) throw Failure{where + " refers to " + name_of(info) + " of another library"};
        return index;
    }

    void check_version(const std::string& name, const TYPEATTR* attr) {
        if (attr->wMajorVerNum != 1 || attr->wMinorVerNum != 0)
            throw Failure{name + " has version " + std::to_string(attr->wMajorVerNum) + "." +
                          std::to_string(attr->wMinorVerNum) + "; every entry's version is 1.0"};
    }

    // Called twice for each index. With `classes` false it handles enumerations and interfaces and
    // passes over classes; with `classes` true it does the reverse. An entry of another kind, such
    // as a record or an alias, already fails in the first call.
    void read_entry(UINT index, bool classes) {
        Released<ITypeInfo> info = entry_info(index);
        Attributes attr(info.p);
        const std::string name = name_of(info.p);
        TypeEntry& entry = out_.entries_[index];
        if (attr->typekind == TKIND_COCLASS) {
            if (!classes) return;
            check_version(name, attr.get());
            CoclassInfo& c = out_.classes_.emplace_back();
            c.name = keep(name);
            c.guid = from_guid(attr->guid);
            c.creatable = (attr->wTypeFlags & TYPEFLAG_FCANCREATE) != 0;
            for (UINT i = 0; i < attr->cImplTypes; ++i) {
                INT flags = 0;
                HREFTYPE href = 0;
                Released<ITypeInfo> implemented;
                check(info->GetImplTypeFlags(i, &flags), "reading the interfaces of " + name);
                check(info->GetRefTypeOfImplType(i, &href), "reading the interfaces of " + name);
                check(info->GetRefTypeInfo(href, implemented.out()), "reading the interfaces of " + name);
                // The first pass has filled this entry, so the class can point straight at the
                // stored interface.
                const InterfaceInfo* target = out_.entries_[index_in_library(implemented.p, name)].interface;
                // The default flag alone sets default_interface; together with the source flag,
                // which marks events the class fires, it sets default_source. There is no place
                // for an interface that is not a default, so one is refused instead of dropped.
                if (!(flags & IMPLTYPEFLAG_FDEFAULT))
                    throw Failure{name + " implements an interface that is not its default"};
                (flags & IMPLTYPEFLAG_FSOURCE ? c.default_source : c.default_interface) = target;
            }
            // The address of c stays good while more classes are appended, since classes_ is a
            // deque. The same holds for the enumerations and interfaces below.
            entry = {TypeEntry::Kind::Coclass, nullptr, &c};
        } else if (attr->typekind == TKIND_ENUM) {
            if (classes) return;
            check_version(name, attr.get());
            EnumInfo& e = out_.enums_.emplace_back();
            e.name = keep(name);
            e.guid = from_guid(attr->guid);
            std::vector<EnumMember>& constants = out_.constants_.emplace_back();
            for (UINT i = 0; i < attr->cVars; ++i) {
                VARDESC* var = nullptr;
                check(info->GetVarDesc(i, &var), "reading a constant of " + name);
                VARIANT value;
                VariantInit(&value);
                // The value lives inside the VARDESC, so it is converted before the release. The
                // result code is checked only after it, so that a failed conversion does not leak
                // the descriptor. A VT_I4 result owns nothing and needs no VariantClear.
                const HRESULT hr = VariantChangeType(&value, var->lpvarValue, 0, VT_I4);
                const MEMBERID id = var->memid;
                info->ReleaseVarDesc(var);
                check(hr, "reading a constant's value of " + name);
                constants.push_back({keep(name_of(info.p, id)), V_I4(&value)});
            }
            // Set after the last push_back, because growth may move the vector's elements and
            // leave an earlier view pointing at freed memory.
            e.members = constants;
            entry = {TypeEntry::Kind::Enum, nullptr, nullptr, &e};
        } else if (attr->typekind == TKIND_INTERFACE || attr->typekind == TKIND_DISPATCH) {
            if (classes) return;
            check_version(name, attr.get());
            InterfaceInfo& i = out_.interfaces_.emplace_back();
            i.name = keep(name);
            i.guid = from_guid(attr->guid);
            // A dual's attributes are those of its interface, which the
            // dispatch view listed here does not all repeat.
            WORD flags = attr->wTypeFlags;
            if (flags & TYPEFLAG_FDUAL) {
                Released<ITypeInfo> view = vtable_view(info.p);
                Attributes view_attr(view.p);
                flags = view_attr->wTypeFlags;
            }
            i.dual = (flags & TYPEFLAG_FDUAL) != 0;
            // A dispatch entry without the dual flag has no slots of its own to check. A plain
            // TKIND_INTERFACE that is not dual ends with both flags false, and read_member treats
            // it as having slots.
            i.dispatch_only = attr->typekind == TKIND_DISPATCH && !i.dual;
            i.hidden = (flags & TYPEFLAG_FHIDDEN) != 0;
            i.nonextensible = (flags & TYPEFLAG_FNONEXTENSIBLE) != 0;
            i.oleautomation = (flags & TYPEFLAG_FOLEAUTOMATION) != 0;
            entry = {TypeEntry::Kind::Interface, &i};
        } else {
            throw Failure{name + " is of a kind the description has no word for"};
        }
    }

    // The type a description names for `desc`: an enumeration by its
    // name, an object by the class whose default interface it is.
    TypeRef type_of(ITypeInfo* from, const TYPEDESC& desc, const std::string& where) {
        // VT_I2 is Integer and VT_I4 is Long, the sizes Visual Basic gives those names. Kinds not
        // listed leave the switch and fail at the end.
        switch (desc.vt) {
            case VT_VOID: return {TypeKind::Void};
            case VT_I2: return {TypeKind::Integer};
            case VT_I4: return {TypeKind::Long};
            case VT_R4: return {TypeKind::Single};
            case VT_R8: return {TypeKind::Double};
            case VT_DATE: return {TypeKind::Date};
            case VT_BSTR: return {TypeKind::String};
            case VT_BOOL: return {TypeKind::Boolean};
            case VT_VARIANT: return {TypeKind::Variant};
            // Only an enumeration may be used by value; an interface must come through a pointer,
            // which is the next case.
            case VT_USERDEFINED: {
                const TypeEntry& target = referenced(from, desc.hreftype, where);
                if (target.kind != TypeEntry::Kind::Enum) throw Failure{where + ": an object not held by pointer"};
                return {TypeKind::Enum, target.enumeration->name};
            }
            case VT_PTR:
                // The one pointer accepted here is a pointer to an interface. read_member strips
                // by-reference pointers before it calls, so a pointer to a Long that still arrives
                // here fails, reported as variant kind 26 (VT_PTR).
                if (desc.lptdesc->vt == VT_USERDEFINED) {
                    const TypeEntry& target = referenced(from, desc.lptdesc->hreftype, where);
                    if (target.kind == TypeEntry::Kind::Interface) return {TypeKind::Interface, class_name(target)};
                }
                break;
            default: break;
        }
        throw Failure{where + ": a type of variant kind " + std::to_string(desc.vt) + " the description cannot say"};
    }

    // An HREFTYPE has meaning only for the type info it was read from, so `from` must be the one
    // that supplied the descriptor.
    const TypeEntry& referenced(ITypeInfo* from, HREFTYPE href, const std::string& where) {
        Released<ITypeInfo> target;
        check(from->GetRefTypeInfo(href, target.out()), where + ": reaching a referenced type");
        return out_.entries_[index_in_library(target.p, where)];
    }

    // Members name an object by its class, which stands for the class's
    // default interface.
    std::string_view class_name(const TypeEntry& interface_entry) {
        // The first class in library order wins when several share a default interface. Interfaces
        // used only as event sources are not matched, and an interface that is no class's default
        // keeps its own name.
        for (const CoclassInfo& c : out_.classes_)
            if (c.default_interface == interface_entry.interface) return c.name;
        return interface_entry.interface->name;
    }

    // A pointer is a by-reference parameter unless it is the object
    // reference itself.
    bool is_object(ITypeInfo* from, const TYPEDESC& desc, const std::string& where) {
        // For an interface _Thing, "_Thing*" is the object itself and gives true. "_Thing**"
        // points to another pointer and gives false, so read_member strips one level and marks it
        // by reference. A pointer to an enumeration is also false, although its target is
        // user-defined.
        return desc.vt == VT_PTR && desc.lptdesc->vt == VT_USERDEFINED &&
               referenced(from, desc.lptdesc->hreftype, where).kind == TypeEntry::Kind::Interface;
    }

    // Reads the names from custom data on the interface, one string with single spaces between
    // them. "x yz" splits at 1 into "x", then from 2 to the end into "yz"; start becomes 5, past
    // the size of 4, and the loop stops. Absent data gives an empty list, which is an error only
    // once a property put needs a name.
    std::vector<std::string> let_value_names(ITypeInfo* info) {
        Released<ITypeInfo2> info2;
        check(info->QueryInterface(IID_ITypeInfo2, reinterpret_cast<void**>(info2.out())), "reaching ITypeInfo2");
        VARIANT value;
        VariantInit(&value);
        GUID key = to_guid(LET_VALUE_NAMES_GUID);
        std::vector<std::string> names;
        if (SUCCEEDED(info2->GetCustData(key, &value)) && V_VT(&value) == VT_BSTR) {
            std::string all = narrow(V_BSTR(&value));
            for (std::size_t start = 0; start < all.size();) {
                std::size_t end = all.find(' ', start);
                if (end == all.npos) end = all.size();
                names.push_back(all.substr(start, end - start));
                start = end + 1;
            }
        }
        VariantClear(&value);
        return names;
    }

    // Fills in the members of one interface and ignores entries of other kinds. Functions are read
    // in slot order, which both the offset check and the sequence of kept names in read_member
    // depend on.
    void read_members(UINT index) {
        TypeEntry& entry = out_.entries_[index];
        if (entry.kind != TypeEntry::Kind::Interface) return;
        // The entry's pointer is const, but the object is an element of out_.interfaces_, which is
        // not, so writing through it is allowed.
        InterfaceInfo& interface_info = const_cast<InterfaceInfo&>(*entry.interface);
        Released<ITypeInfo> listed = entry_info(index);
        Released<ITypeInfo> dual_view;
        ITypeInfo* info = listed.p;
        if (interface_info.dual) {
            // dual_view holds the reference for as long as info, a bare pointer, is in use. The
            // attributes, functions and custom data below all come from this view.
            dual_view = vtable_view(listed.p);
            info = dual_view.p;
        }
        Attributes attr(info);
        const std::vector<std::string> let_names = let_value_names(info);
        // Shared by all members of the interface: each property put takes up where the one before
        // stopped.
        std::size_t next_let = 0;
        std::vector<MemberInfo>& members = out_.members_.emplace_back();
        for (UINT slot = 0; slot < attr->cFuncs; ++slot) {
            FUNCDESC* f = nullptr;
            check(info->GetFuncDesc(slot, &f), "reading a member of " + std::string(interface_info.name));
            // Skipped functions still advance `slot`. That does no harm, as slot offsets are
            // checked only for interfaces that are not dispatch-only.
            if (interface_info.dispatch_only && inherited_from_dispatch(info, *f)) {
                info->ReleaseFuncDesc(f);
                continue;
            }
            // read_member throws on content it cannot express, and the descriptor has to go back
            // to the runtime on that path as well.
            try {
                members.push_back(read_member(info, interface_info, *f, slot, let_names, next_let));
            } catch (...) {
                info->ReleaseFuncDesc(f);
                throw;
            }
            info->ReleaseFuncDesc(f);
        }
        interface_info.members = members;
    }

    // A dispatch-only interface lists the seven members of IDispatch (and
    // IUnknown) before its own, restricted so that hosts do not show them.
    static bool inherited_from_dispatch(ITypeInfo* info, const FUNCDESC& f) {
        // Both tests must hold. An interface's own member that happens to be called Invoke is kept
        // as long as it is not restricted.
        if (!(f.wFuncFlags & FUNCFLAG_FRESTRICTED)) return false;
        static const char* const inherited[] = {"QueryInterface", "AddRef",        "Release", "GetTypeInfoCount",
                                                "GetTypeInfo",    "GetIDsOfNames", "Invoke"};
        const std::string name = name_of(info, f.memid);
        for (const char* n : inherited)
            if (name == n) return true;
        return false;
    }

    // Builds one member from its descriptor. Where the interface has slots, the function itself
    // returns a result code and the real result is the parameter marked as return value; in a
    // dispatch-only interface the result is the function's own type.
    MemberInfo read_member(ITypeInfo* info, const InterfaceInfo& owner, const FUNCDESC& f, UINT slot,
                           const std::vector<std::string>& let_names, std::size_t& next_let) {
        // Room for the member's name and 63 parameter names. Each string returned belongs to the
        // caller, so it is freed as soon as it is converted.
        BSTR raw[64] = {};
        UINT count = 0;
        check(info->GetNames(f.memid, raw, 64, &count), "reading member names of " + std::string(owner.name));
        std::vector<std::string> names;
        for (UINT i = 0; i < count; ++i) {
            names.push_back(narrow(raw[i]));
            SysFreeString(raw[i]);
        }
        MemberInfo m{};
        m.name = keep(names.empty() ? std::string() : names[0]);
        m.id = f.memid;
        m.kind = f.invkind == INVOKE_PROPERTYGET   ? MemberKind::PropertyGet
                 : f.invkind == INVOKE_PROPERTYPUT ? MemberKind::PropertyPut
                                                   : MemberKind::Method;
        const std::string where = std::string(owner.name) + "." + std::string(m.name);
        const bool vtable = !owner.dispatch_only;
        if (vtable) {
            if (f.funckind != FUNC_PUREVIRTUAL || f.elemdescFunc.tdesc.vt != VT_HRESULT)
                throw Failure{where + " is not a slot returning a result code"};
            // IDispatch, with IUnknown's three, takes slots 0 to 6. With 8-byte pointers the first
            // member must sit at 56 and the third at 72; with 4-byte pointers, at 28 and 36.
            if (f.oVft != static_cast<SHORT>((7 + slot) * sizeof(void*)))
                throw Failure{where + " sits at slot offset " + std::to_string(f.oVft) + ", not after IDispatch's " +
                              "seven and the members before it"};
        } else {
            m.result = type_of(info, f.elemdescFunc.tdesc, where);
        }
        std::vector<ParamInfo>& params = out_.params_.emplace_back();
        for (SHORT i = 0; i < f.cParams; ++i) {
            const ELEMDESC& d = f.lprgelemdescParam[i];
            const USHORT flags = d.paramdesc.wParamFlags;
            // A return value is a pointer to the real type, so one level is removed: a String*
            // becomes the result String. It is not added to the parameters.
            if (flags & PARAMFLAG_FRETVAL) {
                if (d.tdesc.vt != VT_PTR) throw Failure{where + ": a return value not passed by pointer"};
                m.result = type_of(info, *d.tdesc.lptdesc, where);
                continue;
            }
            ParamInfo p{};
            // A copy, so that removing the pointer level below leaves the runtime's descriptor
            // untouched.
            TYPEDESC type = d.tdesc;
            if (type.vt == VT_PTR && !is_object(info, type, where)) {
                p.by_ref = true;
                type = *type.lptdesc;
                if ((flags & (PARAMFLAG_FIN | PARAMFLAG_FOUT)) != (PARAMFLAG_FIN | PARAMFLAG_FOUT))
                    throw Failure{where + ": a by-reference parameter that is not in and out"};
            }
            p.type = type_of(info, type, where);
            if (m.kind == MemberKind::PropertyPut) {
                // A property put's parameters take their names from the kept list, one each, and
                // not from GetNames. Running out means that the list and the members disagree.
                if (next_let >= let_names.size()) throw Failure{where + ": no name kept for the let's value"};
                p.name = keep(let_names[next_let++]);
            } else {
                // names[0] is the member, so parameter i is names[i + 1]: for Apply(settings), i =
                // 0 gives "settings". A parameter without a name gets an empty one.
                p.name = keep(static_cast<std::size_t>(i) + 1 < names.size() ? names[i + 1] : std::string());
            }
            if (flags & PARAMFLAG_FOPT) {
                p.optional = true;
                // pparamdescex is meaningful only with the default flag, so both are tested before
                // it is read.
                if (!(flags & PARAMFLAG_FHASDEFAULT) || !d.paramdesc.pparamdescex)
                    throw Failure{where + ": an optional parameter without a default"};
                VARIANT value;
                VariantInit(&value);
                check(VariantChangeType(&value, &d.paramdesc.pparamdescex->varDefaultValue, 0, VT_I4),
                      where + ": reading a default");
                // Defaults are kept as a Long whatever the parameter's type: a Boolean True
                // becomes -1. A default that does not convert to a number has failed above.
                p.default_value = V_I4(&value);
            }
            params.push_back(p);
        }
        m.params = params;
        return m;
    }

    // Both are borrowed; read_type_library keeps them alive until read() returns.
    ITypeLib* library_;
    ReadLibrary& out_;
};

// REGKIND_NONE loads the library without registering it on the machine. On success `error` is left
// as it was, so a caller that tests it must pass it in empty.
std::unique_ptr<ReadLibrary> read_type_library(const std::wstring& path, std::string& error) {
    Released<ITypeLib> library;
    const HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.out());
    if (FAILED(hr)) {
        error = "LoadTypeLibEx failed (" + hex(hr) + ")";
        return nullptr;
    }
    // Held by pointer because the description contains views into this same object, which
    // therefore must not be copied or moved. After a Failure the partly filled object is freed
    // here.
    auto out = std::make_unique<ReadLibrary>();
    try {
        TypeLibraryReader(library.p, *out).read();
    } catch (const Failure& f) {
        error = f.what;
        return nullptr;
    }
    return out;
}

}  // namespace trevanqo::win32
