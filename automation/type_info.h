// Type information: the description of libraries, interfaces, classes and
// enumerations that hosts and the dispatch layer read.
//
// One description serves both: the dispatch layer finds members, counts
// and converts arguments from it, and `trevanqo typeinfo` prints it. The
// descriptions are constant data defined next to each class.
#pragma once

#include "requires_cxx20.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "dispatch.h"
#include "guid.h"

namespace trevanqo::automation {

// GCC 12's -Wshadow takes the scoped enumerator Date for a second Date
// (see VarType in variant.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class TypeKind : std::uint8_t {
    Void,
    Integer,   // 16-bit
    Long,      // 32-bit
    Single,
    Double,
    Date,
    String,
    Boolean,
    Variant,
    Enum,      // 32-bit, named by TypeRef::name
    Interface, // an object reference of the interface named by TypeRef::name
};
#pragma GCC diagnostic pop

struct TypeRef {
    TypeKind kind = TypeKind::Void;
    std::string_view name = {};  // for Enum and Interface
};

// The plain types, for descriptions to name.
namespace types {
inline constexpr TypeRef Integer{TypeKind::Integer};
inline constexpr TypeRef Long{TypeKind::Long};
inline constexpr TypeRef Single{TypeKind::Single};
inline constexpr TypeRef Date{TypeKind::Date};
inline constexpr TypeRef String{TypeKind::String};
inline constexpr TypeRef Boolean{TypeKind::Boolean};
inline constexpr TypeRef Variant{TypeKind::Variant};
}  // namespace types

struct ParamInfo {
    std::string_view name;
    TypeRef type;
    bool by_ref = false;
    bool optional = false;
    std::int32_t default_value = 0;  // used when optional
    // A by-reference parameter that the member writes (an output): only a
    // result goes back to the caller's variable; any other by-reference
    // parameter is read and the caller's variable left as it was.
    bool result = false;
};

enum class MemberKind : std::uint8_t { PropertyGet, PropertyPut, Method };

struct MemberInfo {
    std::string_view name;
    DISPID id;
    MemberKind kind;
    std::span<const ParamInfo> params;
    TypeRef result = {};
};

struct InterfaceInfo {
    std::string_view name;
    Guid guid;
    bool dual = false;          // a dual interface derived from the dispatch interface
    bool dispatch_only = false; // a dispatch-only interface (events)
    bool hidden = false;
    bool nonextensible = false;
    bool oleautomation = false;
    std::span<const MemberInfo> members;
};

struct EnumMember {
    std::string_view name;
    std::int32_t value;
};

struct EnumInfo {
    std::string_view name;
    Guid guid;
    std::span<const EnumMember> members;
};

struct CoclassInfo {
    std::string_view name;
    Guid guid;
    bool creatable = true;
    const InterfaceInfo* default_interface = nullptr;
    const InterfaceInfo* default_source = nullptr;  // null when the class raises no events
};

}  // namespace trevanqo::automation

namespace trevanqo::automation {

// One entry of a type library, in the library's order.
struct TypeEntry {
    enum class Kind : std::uint8_t { Interface, Coclass, Enum };
    Kind kind;
    const InterfaceInfo* interface = nullptr;
    const CoclassInfo* coclass = nullptr;
    const EnumInfo* enumeration = nullptr;
};

struct LibraryInfo {
    std::string_view name;
    Guid guid;
    std::uint16_t major_version;
    std::uint16_t minor_version;
    std::uint32_t lcid;
    std::string_view description;
    std::string_view imported_library;  // the standard automation library it imports
    std::span<const TypeEntry> entries;
};

}  // namespace trevanqo::automation
