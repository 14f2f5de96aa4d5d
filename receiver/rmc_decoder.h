// Decoding of the recommended-minimum sentence (RMC), field by field.
//
// A pure function over the sentence text: it allocates nothing and touches
// no reading. It reports how far the decode got, in the order in which the
// receiver sets the reading's properties (Locked, GMT, Latitude, Longitude,
// Speed, Direction), so that a decode that fails part-way leaves exactly
// the properties before the failing field.
//
// Field rules (fields are numbered from 0, split at every ","):
// - Numbers (3, 5, 7, 8): an optional sign, digits, and optionally "."
//   and digits, with "." whatever the user's locale. Anything else (blanks,
//   exponents, separators, an empty field) fails. The value is read to the
//   nearest Double and rounded to a Single; beyond the Single range it
//   fails, as the runtime's conversion overflows.
// - Angles (3, 5), ddmm.mmmm or dddmm.mmmm: s = the Single, t = s / 100
//   rounded to a Single, d = t truncated to a 16-bit integer (beyond that
//   range it fails), m = ((t - d) * 100) / 60 rounded to a Single, and the
//   result d + m rounded to a Single. Every step runs in double precision.
// - Time (1): hh, mm and ss as the first six characters, exactly two digits
//   each, 0-23, 0-59, 0-59; the characters after the sixth are ignored.
// - Date (9): dd as characters 1-2, mm as 3-4 and yy as the last two, each
//   exactly two digits, forming a real calendar date; yy below 30 is 20yy,
//   else 19yy. A field shorter than six characters fails.
// - Hemispheres (4, 6): only "S" and "W", exactly, negate.
//
// Null fields. NMEA 0183 sends an empty field for "not available". By
// default an empty field fails like any other field that does not convert,
// so that a NewReading means every property is fresh. With
// accept_null_fields two cases decode to the end instead, leaving the
// property as it was: a locked fix with an empty speed (7) or course (8),
// and an unlocked fix whose time (1) and date (9) are both empty. Text that
// is no number, and a time or date that is present but invalid, still fail.
//
// A failed decode says where and why it stopped (RmcFailure), and whether
// it failed only for null fields that accept_null_fields would have taken;
// decode_reasons.h turns that into text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "automation/variant.h"

namespace trevanqo::receiver {

// Which sentences count as RMC.
enum class RmcTalkers : std::uint8_t {
    GpsOnly,  // only "$GPRMC"
    // "$", two upper-case letters, "RMC" ("$GNRMC", "$BDRMC"...); not "$P",
    // which begins a manufacturer's own sentence, not a talker's.
    Any,
};

struct RmcRules {
    RmcTalkers talkers = RmcTalkers::GpsOnly;
    bool accept_null_fields = false;
};

enum class SentenceKind : std::uint8_t {
    Other,       // not an RMC sentence that the decoder takes
    Rmc,         // an RMC sentence taken by the decoder
};

// The reading properties a decode has reached, in the order they are set.
enum class RmcStage : std::uint8_t {
    Nothing,    // fewer than 3 fields
    Locked,     // the status field has been read
    Gmt,        // date and time have been read; the end for an unlocked fix
    Latitude,
    Longitude,
    Speed,
    Direction,  // the end for a locked fix
};

// What was wrong with the field at which a decode stopped.
enum class FieldFault : std::uint8_t {
    None,
    Missing,           // the sentence ends before the field
    Empty,             // a null field
    NotANumber,
    OutOfRange,        // beyond the Single range, or degrees beyond 16 bits
    InvalidTime,
    InvalidDate,
    TimeAndDateEmpty,  // fields 1 and 9 both null
};

struct RmcFailure {
    std::uint8_t field = 0;  // the field number; 9 for TimeAndDateEmpty
    FieldFault fault = FieldFault::None;
    std::string_view value = {};  // the field's text, a view into the sentence
};

struct RmcDecode {
    SentenceKind kind = SentenceKind::Other;
    // The name is an RMC name of RmcTalkers::Any with a talker other than
    // GP, whether or not the decoder took it.
    bool other_talker = false;
    RmcStage reached = RmcStage::Nothing;
    bool complete = false;  // every field the fix needs converted

    bool locked = false;
    automation::Date gmt = 0;
    float latitude = 0;   // before its hemisphere
    bool south = false;
    float longitude = 0;  // before its hemisphere
    bool west = false;
    float speed = 0;
    float direction = 0;

    // False where accept_null_fields took a null field: the property is
    // left as it was.
    bool has_gmt = true;
    bool has_speed = true;
    bool has_direction = true;

    RmcFailure failure = {};       // where the decode stopped, unless complete
    bool null_field_only = false;  // it stopped only at null fields accept_null_fields takes
};

RmcDecode decode_rmc(std::string_view sentence, RmcRules rules);
inline RmcDecode decode_rmc(std::string_view sentence, RmcTalkers talkers) {
    return decode_rmc(sentence, RmcRules{.talkers = talkers});
}

// The building blocks, for tests and tools. Each is empty on failure.
std::optional<float> read_nmea_number(std::string_view field);
std::optional<float> read_nmea_angle(std::string_view field);
std::optional<automation::Date> read_nmea_date_time(std::string_view date_field, std::string_view time_field);

}  // namespace trevanqo::receiver
