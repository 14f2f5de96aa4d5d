// Serial text is bytes, read as Latin-1 (one character per byte); the
// system's String values are UTF-8. The conversion happens only where a
// sentence becomes a String (the shown sentence, Last_NMEA_Sentence).
#pragma once

#include <string>
#include <string_view>

namespace trevanqo::receiver {

// Replaces `out` with the UTF-8 form of `latin1`, reusing its storage.
void assign_latin1_as_utf8(std::string& out, std::string_view latin1);

inline std::string latin1_to_utf8(std::string_view latin1) {
    std::string out;
    assign_latin1_as_utf8(out, latin1);
    return out;
}

}  // namespace trevanqo::receiver
