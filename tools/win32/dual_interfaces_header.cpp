/*
 * Builds the text of a C++ header from a type library's description and returns it as one string.
 * Each dual interface becomes an abstract struct derived from IDispatch, followed by a macro that
 * lists its functions. Functions are written in the order of the interface's members, and that
 * order fixes their vtable slots, so it must not be sorted or filtered.
 */
#include "tools/win32/dual_interfaces_header.h"

#include <charconv>

namespace trevanqo::win32 {

using namespace automation;

namespace {

// `digits` must be at least the number of hex digits in `value`, or the padding count wraps round
// to a huge size. For example, 42 with 4 digits gives "2a", two zeros of padding and finally
// 0x002A; the x lies outside a to f and stays lowercase.
std::string hex(std::uint32_t value, int digits) {
    char text[8];
    auto [end, ec] = std::to_chars(text, text + 8, value, 16);
    std::string out = "0x" + std::string(static_cast<std::size_t>(digits - (end - text)), '0') + std::string(text, end);
    for (char& c : out)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string guid_initializer(const Guid& g) {
    std::string out = "{";
    out.append(hex(g.data1, 8)).append(", ").append(hex(g.data2, 4)).append(", ").append(hex(g.data3, 4));
    out += ", {";
    for (std::size_t i = 0; i < g.data4.size(); ++i) {
        if (i) out += ", ";
        out += hex(g.data4[i], 2);
    }
    return out + "}}";
}

// The class a type names stands for its default interface.
std::string interface_name(const LibraryInfo& library, std::string_view name) {
    // A name that matches no class with a default interface is returned unchanged, so interface
    // names pass straight through.
    for (const TypeEntry& e : library.entries)
        if (e.kind == TypeEntry::Kind::Coclass && e.coclass->name == name && e.coclass->default_interface)
            return std::string(e.coclass->default_interface->name);
    return std::string(name);
}

std::string cpp_type(const LibraryInfo& library, const TypeRef& type) {
    switch (type.kind) {
        case TypeKind::Void: return "void";
        case TypeKind::Integer: return "SHORT";
        case TypeKind::Long: return "LONG";
        case TypeKind::Single: return "FLOAT";
        case TypeKind::Double: return "DOUBLE";
        case TypeKind::Date: return "DATE";
        case TypeKind::String: return "BSTR";
        case TypeKind::Boolean: return "VARIANT_BOOL";
        case TypeKind::Variant: return "VARIANT";
        // The generated header declares no enums, so the type's name survives only as a comment
        // beside LONG.
        case TypeKind::Enum: return "LONG /* " + std::string(type.name) + " */";
        case TypeKind::Interface: return interface_name(library, type.name) + "*";
    }
    return "void";
}

// The prefixes keep the getter and setter of one property apart, as both carry the same member
// name.
std::string function_name(const MemberInfo& m) {
    switch (m.kind) {
        case MemberKind::PropertyGet: return "get_" + std::string(m.name);
        case MemberKind::PropertyPut: return "put_" + std::string(m.name);
        case MemberKind::Method: break;
    }
    return std::string(m.name);
}

void write_interface(std::string& out, const LibraryInfo& library, const InterfaceInfo& info) {
    const std::string name(info.name);
    out += "\n// " + name + " " + info.guid.to_string() + "\n";
    out += "struct " + name + " : public IDispatch {\n";
    out += "    static constexpr GUID iid = " + guid_initializer(info.guid) + ";\n";
    for (const MemberInfo& m : info.members) {
        // The cast shows a negative id as its 32-bit pattern: -4 is written as 0xFFFFFFFC.
        out += "    // " + hex(static_cast<std::uint32_t>(m.id), 8) + "\n";
        out += "    virtual HRESULT STDMETHODCALLTYPE " + function_name(m) + "(";
        bool first = true;
        for (const ParamInfo& p : m.params) {
            out += first ? "" : ", ";
            first = false;
            out += cpp_type(library, p.type) + (p.by_ref ? "* " : " ") + std::string(p.name);
        }
        // A result becomes a trailing pointer parameter, since the function itself returns an
        // HRESULT. A Long property named Count with no parameters gives get_Count(LONG* result).
        if (m.result.kind != TypeKind::Void) out += std::string(first ? "" : ", ") + cpp_type(library, m.result) + "* result";
        out += ") = 0;\n";
    }
    out += "};\n\n#define " + name + "_SLOTS(X) \\\n";
    // Each line but the last ends in a backslash to continue the macro. With no members, the
    // continuation runs into the blank line that comes next, and the macro is empty.
    for (std::size_t i = 0; i < info.members.size(); ++i)
        out += "    X(" + name + ", " + function_name(info.members[i]) + ")" + (i + 1 < info.members.size() ? " \\\n" : "\n");
}

}  // namespace

std::string dual_interfaces_header(const LibraryInfo& library) {
    std::string out =
        "// The dual interfaces of the type library " + std::string(library.name) + " " +
        std::to_string(library.major_version) + "." + std::to_string(library.minor_version) +
        ": each slot after IDispatch's seven, in the library's order.\n"
        "// Written at build time by make_typelib from the type description, with the type library itself.\n"
        "#pragma once\n\n#include <windows.h>\n#include <oaidl.h>\n\nnamespace trevanqo::dual {\n\n";
    // All the structs are declared before the first is defined, so a signature can point to an
    // interface that comes later in the library.
    for (const TypeEntry& e : library.entries)
        if (e.kind == TypeEntry::Kind::Interface && e.interface->dual) out += "struct " + std::string(e.interface->name) + ";\n";
    for (const TypeEntry& e : library.entries)
        if (e.kind == TypeEntry::Kind::Interface && e.interface->dual) write_interface(out, library, *e.interface);
    out += "\n}  // namespace trevanqo::dual\n";
    return out;
}

}  // namespace trevanqo::win32
