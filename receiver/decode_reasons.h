// The text of why a sentence was not decoded to the end: the reason with
// the offending value, and its group, the same text without the value, for
// counting. Both are written into strings the caller keeps, so that after
// their first use no sentence allocates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "receiver/rmc_decoder.h"

namespace trevanqo::receiver {

// "time", "status", "latitude", ... "course", "date"; field 0 is "name".
std::string_view rmc_field_name(std::uint8_t field);

// "field 3 (latitude) is not a number", "field 9 (date) 310299 is not a
// valid date", "fields 1 (time) and 9 (date) are empty".
void describe_failure(const RmcFailure& failure, std::string& reason, std::string& group);
// "checksum 7B, computed 71"; group "checksum does not match".
void describe_checksum(std::uint8_t given, std::uint8_t computed, std::string& reason, std::string& group);
// "talker GN" for "$GNRMC"; the group is the same.
void describe_other_talker(std::string_view sentence, std::string& reason, std::string& group);

}  // namespace trevanqo::receiver
