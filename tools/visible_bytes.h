// Input bytes echoed to a terminal (decode --explain's sentences, a
// talker named in a hint) could carry escape sequences that set the
// window's title or clear the screen. They are shown visibly instead:
// control bytes (0x00-0x1F, 0x7F) and bytes from 0x80, which NMEA's ASCII
// never holds and which some terminals read as controls, as \xHH
// ("\x1b"); a backslash before an "x" as "\x5c", so that the text reads back
// unambiguously. Every other byte passes as it is.
#pragma once

#include <string>
#include <string_view>

namespace trevanqo::tools {

void append_visible(std::string& out, std::string_view bytes);

inline std::string visible(std::string_view bytes) {
    std::string out;
    append_visible(out, bytes);
    return out;
}

}  // namespace trevanqo::tools
