// Writes a compiled type library (.tlb) from a library description through
// the automation runtime's ICreateTypeLib2, for Windows builds.
//
// The library holds the description's entries in the description's order,
// each member in its slot order with its dispatch identifier, the optional
// parameters with their defaults, and the dual, hidden, non-extensible and
// automation attributes the description gives.
#pragma once

#include <string>

#include "automation/type_info.h"

namespace trevanqo::win32 {

// A property let's value carries no name in a type library (hosts pass it
// as the put value, never by name). The names the system uses for them
// are kept as the interface's custom data under this identifier, one text
// of the names in slot order separated by spaces, so that the library can
// be read back into the description it came from.
inline constexpr automation::Guid LET_VALUE_NAMES_GUID{
    0x86CB47E6, 0x0779, 0x48B9, {0x95, 0x61, 0x5F, 0x57, 0x08, 0x26, 0x6C, 0x89}};

// The platform a library is written for: its pointer size sets the slots'
// offsets, and the library records it as its system kind. A 64-bit writer
// can write the library of a 32-bit build.
enum class TargetPlatform { Win32, Win64 };
inline constexpr TargetPlatform NATIVE_PLATFORM = sizeof(void*) == 8 ? TargetPlatform::Win64 : TargetPlatform::Win32;

// Writes `library` to `path`. On failure returns false with `error`
// naming the step and its result code. A description with names that
// differ in case alone is refused: the library's name table ignores case,
// so one of the spellings would change for every host.
bool write_type_library(const automation::LibraryInfo& library, const std::wstring& path, std::string& error,
                        TargetPlatform platform = NATIVE_PLATFORM);

}  // namespace trevanqo::win32
