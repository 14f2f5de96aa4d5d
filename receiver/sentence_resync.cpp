#include "receiver/sentence_resync.h"

#include "receiver/nmea_checksum.h"

namespace trevanqo::receiver {

std::optional<std::string_view> later_valid_sentence(std::string_view failed) {
    // Every part shares the line's end and so its "*hh" suffix: each is
    // valid or invalid, never without a checksum.
    for (std::size_t at = failed.find('$', 1); at != std::string_view::npos; at = failed.find('$', at + 1)) {
        const std::string_view part = failed.substr(at);
        if (check_sentence(part) == Checksum::Valid) return part;
    }
    return std::nullopt;
}

std::string_view resync_sentence(std::string_view sentence) {
    if (check_sentence(sentence) != Checksum::Invalid) return sentence;
    return later_valid_sentence(sentence).value_or(sentence);
}

}  // namespace trevanqo::receiver
