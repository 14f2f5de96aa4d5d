// The type library written out as text, the way an object viewer lists it.
#include <charconv>
#include <cstdint>

#include "component/type_library.h"

namespace trevanqo {

using namespace automation;

namespace {

// Enums and interfaces print under the name their TypeRef carries, the other kinds under a fixed
// word. Void gives an empty text, so write_members tests for it before it writes a result's arrow.
std::string type_text(const TypeRef& t) {
    switch (t.kind) {
        case TypeKind::Void: return "";
        case TypeKind::Integer: return "Integer";
        case TypeKind::Long: return "Long";
        case TypeKind::Single: return "Single";
        case TypeKind::Double: return "Double";
        case TypeKind::Date: return "Date";
        case TypeKind::String: return "String";
        case TypeKind::Boolean: return "Boolean";
        case TypeKind::Variant: return "Variant";
        case TypeKind::Enum:
        case TypeKind::Interface: return std::string(t.name);
    }
    return "";
}

// Eight digits hold any 32-bit value, so to_chars cannot run out of room. The cast to unsigned
// makes a negative identifier print as its two's complement: -1 becomes 0xFFFFFFFF.
std::string hex_id(DISPID id) {
    char digits[8];
    auto [end, ec] = std::to_chars(digits, digits + 8, static_cast<std::uint32_t>(id), 16);
    // to_chars writes no leading zeros, so the gap is filled here: 0x2A takes two digits, six
    // zeros go before it, and the text is 0x0000002A.
    std::string text = "0x" + std::string(8 - (end - digits), '0') + std::string(digits, end);
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

const char* kind_text(MemberKind k) {
    switch (k) {
        case MemberKind::PropertyGet: return "propget";
        case MemberKind::PropertyPut: return "propput";
        case MemberKind::Method: return "method";
    }
    return "";
}

void write_members(std::string& out, const InterfaceInfo& info) {
    for (const MemberInfo& m : info.members) {
        out += "    " + hex_id(m.id) + " " + kind_text(m.kind) + " " + std::string(m.name) + "(";
        for (std::size_t i = 0; i < m.params.size(); ++i) {
            const ParamInfo& p = m.params[i];
            if (i) out += ", ";
            out += std::string(p.name) + ": " + type_text(p.type);
            if (p.by_ref) out += " byref";
            // The default is written as a number even where the type is an enum; its name is found
            // among the values on that enum's own lines.
            if (p.optional) out += " optional = " + std::to_string(p.default_value);
        }
        out += ")";
        if (m.result.kind != TypeKind::Void) out += " -> " + type_text(m.result);
        out += "\n";
    }
}

// The version is fixed text here, not a field of the description. Each flag brings its own leading
// space, so an unset one leaves no gap.
void write_interface(std::string& out, const InterfaceInfo& info) {
    out += info.dispatch_only ? "dispinterface " : "interface ";
    out += std::string(info.name) + " " + info.guid.to_string() + " version 1.0";
    if (info.dual) out += " dual";
    if (info.hidden) out += " hidden";
    if (info.nonextensible) out += " nonextensible";
    if (info.oleautomation) out += " oleautomation";
    out += "\n";
    write_members(out, info);
}

}  // namespace

std::string type_library_text(const LibraryInfo& lib) {
    std::string out = "library " + std::string(lib.name) + " " + lib.guid.to_string() + " version " +
                      std::to_string(lib.major_version) + "." + std::to_string(lib.minor_version) + " lcid " +
                      std::to_string(lib.lcid) + " \"" + std::string(lib.description) + "\"\n";
    // An entry's kind decides which of its pointers is followed, and that one must be set. The
    // others may be null, as they are in type_library().
    for (const TypeEntry& e : lib.entries) {
        switch (e.kind) {
            case TypeEntry::Kind::Interface: write_interface(out, *e.interface); break;
            case TypeEntry::Kind::Coclass: {
                const CoclassInfo& c = *e.coclass;
                out += "coclass " + std::string(c.name) + " " + c.guid.to_string() + " version 1.0";
                if (c.creatable) out += " creatable";
                // A null pointer means the coclass names no such interface, and the word is left
                // out of the line.
                if (c.default_interface) out += " default=" + std::string(c.default_interface->name);
                if (c.default_source) out += " source=" + std::string(c.default_source->name);
                out += "\n";
                break;
            }
            case TypeEntry::Kind::Enum: {
                const EnumInfo& en = *e.enumeration;
                out += "enum " + std::string(en.name) + " " + en.guid.to_string() + " version 1.0\n";
                for (const EnumMember& m : en.members)
                    out += "    " + std::string(m.name) + " = " + std::to_string(m.value) + "\n";
                break;
            }
        }
    }
    return out;
}

}  // namespace trevanqo
