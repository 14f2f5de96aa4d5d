#include "receiver/sentence_resync.h"

namespace trevanqo::receiver {

namespace {

// "$GPRMC,", "$PUBX,", "$GPGSV*": two or more letters or digits after the
// "$", up to a comma or the checksum.
bool has_address(std::string_view sentence) {
    std::size_t i = 1;
    for (; i < sentence.size(); ++i) {
        const char c = sentence[i];
        if (c == ',' || c == '*') break;
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return i >= 3;
}

// A sentence is printable ASCII: a part that holds line ends or binary
// bytes is no sentence, even when they cancel out of its checksum.
bool printable(std::string_view part) {
    for (char c : part)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

}  // namespace

std::optional<std::string_view> later_valid_sentence(std::string_view sentence, Checksum checksum) {
    if (checksum == Checksum::Absent || (checksum == Checksum::Valid && has_address(sentence))) return std::nullopt;
    // Every part shares the line's end and so its "*hh" suffix: each is
    // valid or invalid, never without a checksum.
    for (std::size_t at = sentence.find('$', 1); at != std::string_view::npos; at = sentence.find('$', at + 1)) {
        const std::string_view part = sentence.substr(at);
        if (check_sentence(part) == Checksum::Valid && has_address(part) && printable(part)) return part;
    }
    return std::nullopt;
}

std::string_view resync_sentence(std::string_view sentence) {
    return later_valid_sentence(sentence, check_sentence(sentence)).value_or(sentence);
}

}  // namespace trevanqo::receiver
