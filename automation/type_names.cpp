/*
 * Flattens a library description into one ordered list of names and searches it for spellings that
 * differ only in case. Position in the list is priority, so name_clashes() relies on the order in
 * which library_names() makes its passes. Both results hold views, not copies, so the text behind
 * the description must outlive them.
 */
#include "automation/type_names.h"

#include "automation/ascii.h"

namespace trevanqo::automation {

std::string_view entry_name(const TypeEntry& entry) {
    switch (entry.kind) {
        case TypeEntry::Kind::Interface: return entry.interface->name;
        case TypeEntry::Kind::Coclass: return entry.coclass->name;
        case TypeEntry::Kind::Enum: return entry.enumeration->name;
    }
    // Reached only when kind holds none of the three values; the name is then an empty view.
    return {};
}

std::vector<std::string_view> library_names(const LibraryInfo& library) {
    std::vector<std::string_view> names{library.name};
    for (const TypeEntry& entry : library.entries) names.push_back(entry_name(entry));
    for (const TypeEntry& entry : library.entries) {
        if (entry.kind == TypeEntry::Kind::Interface)
            for (const MemberInfo& member : entry.interface->members) names.push_back(member.name);
        else if (entry.kind == TypeEntry::Kind::Enum)
            for (const EnumMember& member : entry.enumeration->members) names.push_back(member.name);
    }
    for (const TypeEntry& entry : library.entries) {
        if (entry.kind != TypeEntry::Kind::Interface) continue;
        for (const MemberInfo& member : entry.interface->members) {
            if (member.kind == MemberKind::PropertyPut) continue;
            for (const ParamInfo& param : member.params) names.push_back(param.name);
        }
    }
    return names;
}

std::vector<NameClash> name_clashes(const LibraryInfo& library) {
    const std::vector<std::string_view> names = library_names(library);
    std::vector<NameClash> clashes;
    for (std::size_t later = 0; later < names.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (!iequals(names[earlier], names[later])) continue;
            // The first use fixes the spelling; only the first such pair
            // names the later spelling, and a repeat of it is no clash.
            if (names[earlier] != names[later]) clashes.push_back({names[earlier], names[later]});
            // Stopping at the first match compares each name with the leading spelling only: in
            // Settings, settings, Settings the second clashes, while the third equals the first
            // and adds nothing.
            break;
        }
    }
    return clashes;
}

}  // namespace trevanqo::automation
