/*
 * Appends bytes to a string one at a time, without clearing what it already holds, and replaces
 * those unfit for display with four-character escapes.
 */
#include "tools/visible_bytes.h"

namespace trevanqo::tools {

void append_visible(std::string& out, std::string_view bytes) {
    static constexpr char HEX[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // The typed text \x41 becomes \x5cx41, while \n passes unchanged.
        const bool escaped_backslash = byte == '\\' && i + 1 < bytes.size() && bytes[i + 1] == 'x';
        if (byte >= 0x20 && byte < 0x7F && !escaped_backslash) {
            out.push_back(static_cast<char>(byte));
            continue;
        }
        out += "\\x";
        out.push_back(HEX[byte >> 4]);
        out.push_back(HEX[byte & 0xF]);
    }
}

}  // namespace trevanqo::tools
