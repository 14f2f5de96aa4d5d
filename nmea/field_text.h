// The fields of a sentence and their text forms, read without allocation.
//
// A sentence is "$" (or "!"), its address (talker and name), its fields
// after commas, and an optional "*hh" checksum suffix, which is no part of
// the last field. Fields are numbered from 1 after the address; an empty
// field is a quantity the receiver did not give, never zero.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "nmea/sentence_update.h"

namespace trevanqo::nmea {

class SentenceFields {
public:
    // Fields past MAX are not kept: no sentence of the table has that many.
    static constexpr std::size_t MAX = 40;

    explicit SentenceFields(std::string_view sentence);

    std::string_view address() const { return address_; }  // "GPRMC"
    // Fields after the address, 1-based; empty past the last.
    std::string_view operator[](std::size_t i) const {
        if (i < 1 || i > count_) return {};
        return std::string_view(ends_[i - 1] + 1, static_cast<std::size_t>(ends_[i] - ends_[i - 1] - 1));
    }
    std::size_t count() const { return count_; }

private:
    std::string_view address_;
    // Where each field ends (its comma, or the end of the last): ends_[0]
    // is the comma after the address, and field i runs from after
    // ends_[i - 1] up to ends_[i]. One pointer per field, and only the
    // first count_ + 1 are set: the array is not cleared for each sentence.
    const char* ends_[MAX + 1];
    std::size_t count_ = 0;
};

// Each reader: nullopt for text that is not the form (an empty field is
// the caller's business, tested before).
std::optional<double> read_decimal(std::string_view text);  // "-012.50", "3"
// "07", "-3": below.
// GSV and GSA are mostly small integers: read_integer is inline.
inline std::optional<int> read_integer(std::string_view text) {
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    // Nine digits at most, so the value fits without a check per digit.
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}
// hhmmss with an optional fraction: seconds since midnight.
std::optional<double> read_time_of_day(std::string_view text);
// ddmmyy; the year yy taken as 19yy from 80, 20yy below.
std::optional<CalendarDate> read_date(std::string_view text);
// ddmm.mmmm (or dddmm.mmmm) and its hemisphere letter: degrees, exact to
// the double nearest the text's minutes, negative for S and W; nothing
// beyond 90 degrees of latitude (`negative` 'S') or 180 of longitude.
std::optional<double> read_angle(std::string_view text, std::string_view hemisphere, char negative);

}  // namespace trevanqo::nmea
