// Resynchronising a line that holds binary bytes. A receiver that
// interleaves a binary protocol with NMEA (u-blox UBX beside its NMEA
// output) sends bytes that may hold a 0x24, a "$": the line then starts
// there and swallows the real sentence behind it. Such a line fails its
// checksum, or (one time in 256) passes it by chance with binary bytes
// where its address should be. Either way it is tried again from each
// later "$" in turn, and the first part that passes its checksum, starts
// with an address (letters and digits up to the first comma) and is
// printable ASCII is the line's sentence. Lines that pass with an address, and lines without
// a checksum, are left as they are.
#pragma once

#include <optional>
#include <string_view>

#include "receiver/nmea_checksum.h"

namespace trevanqo::receiver {

// For a sentence whose checksum check gave `checksum`: the part of it
// from a later "$" on to use instead, or nothing (the sentence stands).
std::optional<std::string_view> later_valid_sentence(std::string_view sentence, Checksum checksum);

// The sentence to use for a framed one.
std::string_view resync_sentence(std::string_view sentence);

}  // namespace trevanqo::receiver
