// The writer works in two passes. It first creates every entry with its
// identifier, in the description's order (which fixes each entry's index
// in the library), so that any entry may refer to any other: the class GPS
// names its event interface __GPS, which comes after it. It then fills
// each entry and lays it out, and saves the library once.
#include "tools/win32/type_library_writer.h"

#include <charconv>
#include <deque>
#include <vector>

#include "automation/type_names.h"

// The system's headers come after the object layer's: they define macros
// (S_OK, E_NOTIMPL, interface) that would rewrite its declarations. The
// object layer's names are therefore spelled out here, never brought in
// with a using-directive, where the system has names of its own.
#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>
#undef interface

#include "tools/win32/com_support.h"

namespace trevanqo::win32 {

using automation::Guid;
using automation::LibraryInfo;
using automation::TypeEntry;
using automation::TypeRef;
using automation::TypeKind;
using automation::InterfaceInfo;
using automation::MemberInfo;
using automation::MemberKind;
using automation::ParamInfo;
using automation::CoclassInfo;
using automation::EnumInfo;
using automation::NameClash;
using automation::entry_name;

namespace {

// Every entry carries the version 1.0; the library its own.
constexpr WORD ENTRY_MAJOR_VERSION = 1;
constexpr WORD ENTRY_MINOR_VERSION = 0;

// Enumeration constants need identifiers of their own, one apart from the
// next; hosts find constants by name, never by these.
constexpr MEMBERID FIRST_CONSTANT_ID = 0x40000000;

// A step failed: `what` names it in the error text.
struct Failure {
    // Worded as an action, such as "creating the library", since write_type_library follows it
    // with " failed" and the code in parentheses.
    std::string what;
    HRESULT hr;
};

// Turns a failing result code into a Failure, which only write_type_library catches. Success codes
// other than S_OK pass, since FAILED tests the sign alone.
void check(HRESULT hr, std::string what) {
    if (FAILED(hr)) throw Failure{std::move(what), hr};
}

// Reads only the pointer that the entry's kind selects. The enumeration's return stands after the
// switch so that every path returns a value.
const Guid& entry_guid(const TypeEntry& entry) {
    switch (entry.kind) {
        case TypeEntry::Kind::Interface: return entry.interface->guid;
        case TypeEntry::Kind::Coclass: return entry.coclass->guid;
        case TypeEntry::Kind::Enum: break;
    }
    return entry.enumeration->guid;
}

// An interface that is not dispatch-only becomes TKIND_INTERFACE even when it is dual;
// fill_interface adds the dual flag later. The kind must be known at creation, as CreateTypeInfo
// takes it.
TYPEKIND entry_kind(const TypeEntry& entry) {
    switch (entry.kind) {
        case TypeEntry::Kind::Interface: return entry.interface->dispatch_only ? TKIND_DISPATCH : TKIND_INTERFACE;
        case TypeEntry::Kind::Coclass: return TKIND_COCLASS;
        case TypeEntry::Kind::Enum: return TKIND_ENUM;
    }
    // Reached only by a value outside the three kinds.
    return TKIND_MAX;
}

// The imported library as the description names it:
// "NAME {GUID} version MAJOR.MINOR".
struct ImportedLibrary {
    GUID guid;
    WORD major;
    WORD minor;
};

// Finds the parts by their marks, not by position: "NAME {GUID} version 2.0" gives the braced text
// to Guid::parse, then major 2 and minor 0. The search for the point starts at "version ", so a
// point within the name does no harm.
ImportedLibrary parse_imported(std::string_view text) {
    const auto open = text.find('{');
    const auto close = text.find('}');
    const auto version = text.find("version ");
    const auto point = text.find('.', version);
    if (open == text.npos || close == text.npos || version == text.npos || point == text.npos)
        throw Failure{"the imported library \"" + std::string(text) + "\" is not NAME {GUID} version M.m", E_INVALIDARG};
    const auto guid = Guid::parse(text.substr(open, close - open + 1));
    unsigned major = 0, minor = 0;
    // The 8 is the length of "version ", so reading begins at the first digit. from_chars leaves
    // its target alone when it finds no digits, hence the zeros set above.
    std::from_chars(text.data() + version + 8, text.data() + point, major);
    std::from_chars(text.data() + point + 1, text.data() + text.size(), minor);
    if (!guid) throw Failure{"the imported library's identifier is not a GUID", E_INVALIDARG};
    return {to_guid(*guid), static_cast<WORD>(major), static_cast<WORD>(minor)};
}

// Holds the state of one library while it is written. The private methods report trouble by
// throwing Failure, so a step runs only if those before it succeeded.
class Writer {
public:
    // Both the system kind and the pointer size come from the target platform, never from the
    // writer's own build, so a 64-bit program can lay out 32-bit slots.
    Writer(const LibraryInfo& library, TargetPlatform platform)
        : library_(library),
          system_(platform == TargetPlatform::Win64 ? SYS_WIN64 : SYS_WIN32),
          pointer_size_(platform == TargetPlatform::Win64 ? 8 : 4) {}

    // Runs the whole job in a fixed order: the library's own attributes, the imported IDispatch,
    // the entries, then the save. The automation runtime must already be started on this thread,
    // as make_typelib does with CoInitialize.
    void write(const std::wstring& path) {
        check(CreateTypeLib2(system_, path.c_str(), library_out_.out()), "creating the library");
        check(library_out_->SetName(wide(library_.name).data()), "naming the library");
        check(library_out_->SetGuid(to_guid(library_.guid)), "setting the library's identifier");
        check(library_out_->SetVersion(library_.major_version, library_.minor_version), "setting its version");
        check(library_out_->SetLcid(library_.lcid), "setting its locale");
        if (!library_.description.empty())
            check(library_out_->SetDocString(wide(library_.description).data()), "setting its description");

        // LoadRegTypeLib looks the library up in the registry, so the imported library has to be
        // registered on the machine that runs the build, in the version the description names.
        const ImportedLibrary imported = parse_imported(library_.imported_library);
        check(LoadRegTypeLib(imported.guid, imported.major, imported.minor, 0, standard_.out()),
              "loading the imported library " + std::string(library_.imported_library));
        // Needed before any entry is filled, because fill_interface makes each interface derive
        // from this IDispatch.
        check(standard_->GetTypeInfoOfGuid(IID_IDispatch, dispatch_.out()), "finding IDispatch");

        // Three separate loops: filling may refer to an entry later in the list, so all must exist
        // first, and laying out waits until no entry still lacks its members.
        for (const TypeEntry& entry : library_.entries) create(entry);
        for (std::size_t i = 0; i < library_.entries.size(); ++i) fill(i);
        for (std::size_t i = 0; i < library_.entries.size(); ++i)
            check(infos_[i]->LayOut(), "laying out " + std::string(entry_name(library_.entries[i])));
        check(library_out_->SaveAllChanges(), "saving the library");
    }

private:
    // Two views of one type under construction: `create` adds to it, while `info` is what other
    // entries hand to AddRefTypeInfo to refer to it.
    struct Entry {
        Released<ICreateTypeInfo2> create;
        Released<ITypeInfo> info;
        // Lets e->SetGuid(...) and the like reach the creating interface directly.
        ICreateTypeInfo2* operator->() const { return create.p; }
    };

    void create(const TypeEntry& entry) {
        const std::string name(entry_name(entry));
        Released<ICreateTypeInfo> created;
        check(library_out_->CreateTypeInfo(wide(name).data(), entry_kind(entry), created.out()), "creating " + name);
        Entry e;
        check(created->QueryInterface(IID_ICreateTypeInfo2, reinterpret_cast<void**>(e.create.out())),
              "reaching ICreateTypeInfo2 of " + name);
        check(created->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(e.info.out())),
              "reaching ITypeInfo of " + name);
        // The identifier is set before anything refers to the entry: the
        // runtime records a reference by the identifier it finds then.
        check(e->SetGuid(to_guid(entry_guid(entry))), "setting the identifier of " + name);
        // Appended once per entry in the description's order, so infos_[i] always belongs to
        // library_.entries[i]; fill, index_of and named_entry rely on that.
        infos_.push_back(std::move(e));
    }

    // The reference into infos_ stays valid throughout, since the vector no longer grows once
    // every entry has been created.
    void fill(std::size_t index) {
        const TypeEntry& entry = library_.entries[index];
        Entry& e = infos_[index];
        switch (entry.kind) {
            case TypeEntry::Kind::Interface: fill_interface(e, *entry.interface); break;
            case TypeEntry::Kind::Coclass: fill_coclass(e, *entry.coclass); break;
            case TypeEntry::Kind::Enum: fill_enum(e, *entry.enumeration); break;
        }
    }

    // A reference from `from` to the entry `to` (or to IDispatch).
    HREFTYPE reference(Entry& from, ITypeInfo* to, std::string_view what) {
        // The handle has meaning only within `from`, so it is asked for anew for each entry and
        // must not be reused in another.
        HREFTYPE href = 0;
        check(from->AddRefTypeInfo(to, &href), "referring to " + std::string(what));
        return href;
    }

    // Compares addresses, not names: a class must point to the very InterfaceInfo object that the
    // library's entries list, and an equal copy would not be found.
    std::size_t index_of(const void* described) const {
        // Null is refused before the search, because it could match a pointer that an entry of
        // another kind leaves unset. fill_coclass tests its pointers first, so only named_entry
        // can bring a null here.
        if (!described) throw Failure{"a class without a default interface stands for none", TYPE_E_ELEMENTNOTFOUND};
        for (std::size_t i = 0; i < library_.entries.size(); ++i) {
            const TypeEntry& e = library_.entries[i];
            if (e.interface == described || e.coclass == described || e.enumeration == described) return i;
        }
        throw Failure{"an entry refers to one that is not in the library", TYPE_E_ELEMENTNOTFOUND};
    }

    // The entry a type names: an enumeration, an interface, or a class,
    // which stands for its default interface.
    std::size_t named_entry(const TypeRef& type) const {
        // Matches by name and kind together. A type of kind Interface may name an interface or a
        // class: for the class GPS the index returned is that of its default interface, not of GPS
        // itself.
        for (std::size_t i = 0; i < library_.entries.size(); ++i) {
            const TypeEntry& e = library_.entries[i];
            if (type.kind == TypeKind::Enum && e.kind == TypeEntry::Kind::Enum && e.enumeration->name == type.name)
                return i;
            if (type.kind == TypeKind::Interface && e.kind == TypeEntry::Kind::Interface &&
                e.interface->name == type.name)
                return i;
            if (type.kind == TypeKind::Interface && e.kind == TypeEntry::Kind::Coclass && e.coclass->name == type.name)
                return index_of(e.coclass->default_interface);
        }
        throw Failure{"the type " + std::string(type.name) + " is not in the library", TYPE_E_ELEMENTNOTFOUND};
    }

    // The automation type of `type`, its nested parts kept in `pool`.
    TYPEDESC type_desc(Entry& from, const TypeRef& type, std::deque<TYPEDESC>& pool) {
        // Integer is the 16-bit VT_I2 and Long the 32-bit VT_I4, as in Visual Basic, not as in
        // C++.
        TYPEDESC t{};
        switch (type.kind) {
            case TypeKind::Void: t.vt = VT_VOID; break;
            case TypeKind::Integer: t.vt = VT_I2; break;
            case TypeKind::Long: t.vt = VT_I4; break;
            case TypeKind::Single: t.vt = VT_R4; break;
            case TypeKind::Double: t.vt = VT_R8; break;
            case TypeKind::Date: t.vt = VT_DATE; break;
            case TypeKind::String: t.vt = VT_BSTR; break;
            case TypeKind::Boolean: t.vt = VT_BOOL; break;
            case TypeKind::Variant: t.vt = VT_VARIANT; break;
            case TypeKind::Enum: {
                t.vt = VT_USERDEFINED;
                // An enumeration is passed by value, so the reference sits in the descriptor
                // itself, with no pointer around it.
                t.hreftype = reference(from, infos_[named_entry(type)].info.p, type.name);
                break;
            }
            case TypeKind::Interface: {
                // An object is a pointer to its interface.
                TYPEDESC& target = pool.emplace_back();
                target.vt = VT_USERDEFINED;
                target.hreftype = reference(from, infos_[named_entry(type)].info.p, type.name);
                t.vt = VT_PTR;
                t.lptdesc = &target;
                break;
            }
        }
        return t;
    }

    // Copies `target` into the pool, so a local or temporary may be passed. A by-reference Long
    // becomes VT_PTR to VT_I4; a by-reference object becomes VT_PTR to VT_PTR to VT_USERDEFINED.
    TYPEDESC pointer_to(const TYPEDESC& target, std::deque<TYPEDESC>& pool) {
        TYPEDESC t{};
        t.vt = VT_PTR;
        t.lptdesc = &pool.emplace_back(target);
        return t;
    }

    void fill_interface(Entry& e, const InterfaceInfo& info) {
        const std::string name(info.name);
        check(e->SetVersion(ENTRY_MAJOR_VERSION, ENTRY_MINOR_VERSION), "setting the version of " + name);
        HREFTYPE base = reference(e, dispatch_.p, "IDispatch");
        check(e->AddImplType(0, base), name + " deriving from IDispatch");
        // SetTypeFlags replaces the flags that AddImplType gave: an
        // interface derived from IDispatch is dispatchable, and says so.
        UINT flags = TYPEFLAG_FDISPATCHABLE;
        if (info.dual) flags |= TYPEFLAG_FDUAL;
        if (info.hidden) flags |= TYPEFLAG_FHIDDEN;
        if (info.nonextensible) flags |= TYPEFLAG_FNONEXTENSIBLE;
        // A dual interface is marked as automation-compatible even if the description does not say
        // so itself.
        if (info.oleautomation || info.dual) flags |= TYPEFLAG_FOLEAUTOMATION;
        check(e->SetTypeFlags(flags), "setting the attributes of " + name);
        check(e->SetAlignment(pointer_size_), "setting the alignment of " + name);
        // Members are added in slot order, since the slot serves both as the function's index and
        // as the base of its vtable offset.
        for (std::size_t slot = 0; slot < info.members.size(); ++slot) add_member(e, info, slot);
        keep_let_value_names(e, info);
    }

    void keep_let_value_names(Entry& e, const InterfaceInfo& info) {
        std::string names;
        for (const MemberInfo& m : info.members) {
            if (m.kind != MemberKind::PropertyPut) continue;
            // Takes every parameter of a let, not just the last, because add_member names none of
            // them in the function itself.
            for (const ParamInfo& p : m.params) {
                if (!names.empty()) names += ' ';
                names += p.name;
            }
        }
        // An interface without lets gets no custom data at all, rather than an empty text.
        if (names.empty()) return;
        VARIANT value;
        VariantInit(&value);
        V_VT(&value) = VT_BSTR;
        V_BSTR(&value) = SysAllocString(wide(names).c_str());
        GUID key = to_guid(LET_VALUE_NAMES_GUID);
        // The result is kept and checked only after VariantClear, since check may throw and the
        // string would then never be freed.
        const HRESULT hr = e->SetCustData(key, &value);
        VariantClear(&value);
        check(hr, "keeping the let values' names of " + std::string(info.name));
    }

    // Builds one function description from local storage and hands it over. The descriptors point
    // into `pool` and `defaults`, so both must live until AddFuncDesc has returned.
    void add_member(Entry& e, const InterfaceInfo& info, std::size_t slot) {
        const MemberInfo& m = info.members[slot];
        const std::string what = std::string(info.name) + "." + std::string(m.name);
        const bool vtable = !info.dispatch_only;
        std::deque<TYPEDESC> pool;
        std::deque<PARAMDESCEX> defaults;
        std::vector<ELEMDESC> params;
        for (const ParamInfo& p : m.params) {
            ELEMDESC d{};
            d.tdesc = type_desc(e, p.type, pool);
            if (p.by_ref) d.tdesc = pointer_to(d.tdesc, pool);
            // A by-reference parameter goes both ways, so the caller's value is passed in and may
            // come back changed.
            d.paramdesc.wParamFlags = p.by_ref ? (PARAMFLAG_FIN | PARAMFLAG_FOUT) : PARAMFLAG_FIN;
            if (p.optional) {
                // A deque again, as each pparamdescex points at an element that must not move when
                // the next default is added.
                PARAMDESCEX& ex = defaults.emplace_back();
                ex.cBytes = sizeof(PARAMDESCEX);
                VariantInit(&ex.varDefaultValue);
                V_VT(&ex.varDefaultValue) = VT_I4;
                V_I4(&ex.varDefaultValue) = p.default_value;
                d.paramdesc.pparamdescex = &ex;
                d.paramdesc.wParamFlags |= PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT;
            }
            params.push_back(d);
        }
        ELEMDESC result{};
        if (vtable) {
            // Every slot returns a result code; a value comes back through
            // a final out-parameter marked as the return value.
            result.tdesc.vt = VT_HRESULT;
            // A method taking one Long and returning Double thus has two parameters, the Long and
            // a pointer to VT_R8. One that returns nothing gets no extra parameter.
            if (m.result.kind != TypeKind::Void) {
                ELEMDESC out{};
                out.tdesc = pointer_to(type_desc(e, m.result, pool), pool);
                out.paramdesc.wParamFlags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
                params.push_back(out);
            }
        } else {
            // A dispatch-only member has no vtable slot, so its value is described as the plain
            // result, with no result code or out-parameter.
            result.tdesc = type_desc(e, m.result, pool);
        }

        FUNCDESC f{};
        f.memid = m.id;
        // Taken only now that the last parameter has been pushed, because growth of the vector
        // would move its elements.
        f.lprgelemdescParam = params.empty() ? nullptr : params.data();
        f.funckind = vtable ? FUNC_PUREVIRTUAL : FUNC_DISPATCH;
        f.invkind = m.kind == MemberKind::PropertyGet   ? INVOKE_PROPERTYGET
                    : m.kind == MemberKind::PropertyPut ? INVOKE_PROPERTYPUT
                                                        : INVOKE_FUNC;
        f.callconv = CC_STDCALL;
        f.cParams = static_cast<SHORT>(params.size());
        f.cParamsOpt = 0;  // the optional ones carry defaults instead
        // The first seven slots belong to IUnknown (three) and IDispatch (four). Slot 2 is
        // therefore at (7 + 2) * 8 = 72 for win64 and at 36 for win32.
        f.oVft = static_cast<SHORT>(vtable ? (7 + slot) * pointer_size_ : 0);
        f.elemdescFunc = result;
        const UINT index = static_cast<UINT>(slot);
        check(e->AddFuncDesc(index, &f), "adding " + what);

        // The function's own name must come first, then the parameters' in order. A let's
        // parameters and the return value's out-parameter stay unnamed, so there may be fewer
        // names than parameters.
        std::vector<std::wstring> names{wide(m.name)};
        if (m.kind != MemberKind::PropertyPut)
            for (const ParamInfo& p : m.params) names.push_back(wide(p.name));
        // Collected after `names` is complete: a growing vector moves its strings, and a short
        // string holds its text within itself.
        std::vector<LPOLESTR> pointers;
        for (std::wstring& n : names) pointers.push_back(n.data());
        check(e->SetFuncAndParamNames(index, pointers.data(), static_cast<UINT>(pointers.size())), "naming " + what);
    }

    void fill_coclass(Entry& e, const CoclassInfo& info) {
        const std::string name(info.name);
        check(e->SetVersion(ENTRY_MAJOR_VERSION, ENTRY_MINOR_VERSION), "setting the version of " + name);
        check(e->SetTypeFlags(info.creatable ? TYPEFLAG_FCANCREATE : 0), "setting the attributes of " + name);
        // Counts the interfaces added so far: the event interface gets index 1 after a default
        // interface, or 0 when the class has none.
        UINT slot = 0;
        if (info.default_interface) {
            HREFTYPE href = reference(e, infos_[index_of(info.default_interface)].info.p, info.default_interface->name);
            check(e->AddImplType(slot, href), name + " implementing its default interface");
            check(e->SetImplTypeFlags(slot, IMPLTYPEFLAG_FDEFAULT), "marking the default interface of " + name);
            ++slot;
        }
        if (info.default_source) {
            HREFTYPE href = reference(e, infos_[index_of(info.default_source)].info.p, info.default_source->name);
            check(e->AddImplType(slot, href), name + " raising its events");
            // Both interfaces may be marked default, since a class has one default for calls
            // coming in and another, marked as source, for its events.
            check(e->SetImplTypeFlags(slot, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE),
                  "marking the event interface of " + name);
        }
    }

    void fill_enum(Entry& e, const EnumInfo& info) {
        const std::string name(info.name);
        check(e->SetVersion(ENTRY_MAJOR_VERSION, ENTRY_MINOR_VERSION), "setting the version of " + name);
        check(e->SetAlignment(4), "setting the alignment of " + name);
        for (std::size_t i = 0; i < info.members.size(); ++i) {
            // A VT_I4 value owns no memory, so it needs no VariantClear, even when a check below
            // throws.
            VARIANT value;
            VariantInit(&value);
            V_VT(&value) = VT_I4;
            V_I4(&value) = info.members[i].value;
            VARDESC v{};
            // The third constant, at i = 2, gets 0x40000002. The numbering starts again in each
            // enumeration.
            v.memid = FIRST_CONSTANT_ID + static_cast<MEMBERID>(i);
            v.lpvarValue = &value;
            v.elemdescVar.tdesc.vt = VT_I4;
            v.varkind = VAR_CONST;
            const UINT index = static_cast<UINT>(i);
            const std::string what = name + "." + std::string(info.members[i].name);
            check(e->AddVarDesc(index, &v), "adding " + what);
            check(e->SetVarName(index, wide(info.members[i].name).data()), "naming " + what);
        }
    }

    // Kept by reference, so the description must outlive the Writer.
    const LibraryInfo& library_;
    const SYSKIND system_;
    // In bytes, 4 or 8: the unit of the vtable offsets and the alignment of the interfaces.
    const WORD pointer_size_;
    Released<ICreateTypeLib2> library_out_;
    Released<ITypeLib> standard_;
    Released<ITypeInfo> dispatch_;
    // Runs parallel to library_.entries, one element for each.
    std::vector<Entry> infos_;
};

}  // namespace

// Refuses clashing names before a Writer exists, so a refused description creates nothing. Only
// Failure is turned into `false`; other exceptions, such as running out of memory, pass to the
// caller. On success `error` is left as it was.
bool write_type_library(const LibraryInfo& library, const std::wstring& path, std::string& error,
                        TargetPlatform platform) {
    const std::vector<NameClash> clashes = name_clashes(library);
    if (!clashes.empty()) {
        error = "names that differ in case alone would share one spelling in the library:";
        // Lists every clash, not just the first, so that all can be mended at once; each adds a
        // pair such as " Name and NAME".
        for (const NameClash& c : clashes) {
            error += ' ';
            error.append(c.first).append(" and ").append(c.second);
        }
        return false;
    }
    try {
        Writer(library, platform).write(path);
        return true;
    } catch (const Failure& f) {
        error = f.what + " failed (" + hex(f.hr) + ")";
        return false;
    }
}

}  // namespace trevanqo::win32
