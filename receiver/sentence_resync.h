// Resynchronising after a failed checksum. A receiver that interleaves a
// binary protocol with NMEA (u-blox UBX beside its NMEA output) sends
// bytes that may hold a 0x24, a "$": the line then starts there, swallows
// the real sentence behind it and fails its checksum. Such a line is
// tried again from each later "$" in turn, and the first sentence that
// passes its checksum is the line's sentence. Lines that pass, or carry no
// checksum, are left as they are.
#pragma once

#include <optional>
#include <string_view>

namespace trevanqo::receiver {

// For a sentence that failed its checksum: the first part of it from a
// later "$" on that passes, or nothing.
std::optional<std::string_view> later_valid_sentence(std::string_view failed);

// The sentence to use for a framed one: itself unless it fails its
// checksum and a later "$" starts one that passes.
std::string_view resync_sentence(std::string_view sentence);

}  // namespace trevanqo::receiver
