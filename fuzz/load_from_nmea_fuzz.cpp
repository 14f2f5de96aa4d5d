// Fuzz target: GPS_Reading::Load_from_NMEA, typed and through Invoke.
//
// Input layout: byte 0 picks the user locale (bit 0: de_DE.UTF-8, whose
// decimal separator is a comma, else C) and the reading's starting values
// (bit 1: Single fields hold NaN and infinities, which a reading stores
// as it is given them); the rest is the text to load.
//
// What must hold: False leaves all seven fields exactly as they were; True
// loads exactly what the documented rule reads from the first seven pieces
// (checked against a reading of that rule written here with from_chars),
// every Single finite, GMT a Date of the years 100 to 9999. The late-bound
// call agrees with the typed one, and
// XML then either works or fails with Overflow, for a GMT outside the
// years 100 to 9999 only.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/invariant.h"
#include "automation/error.h"
#include "automation/numeric.h"
#include "automation/locale_facts.h"
#include "reading/gps_reading.h"

const char* const trevanqo::fuzzing::target_name = "Load_from_NMEA";

namespace {

using namespace trevanqo;
using namespace trevanqo::automation;

using fuzzing::check;
using fuzzing::fail;

struct Fields {
    std::int32_t id;
    float latitude, longitude, speed, direction;
    double gmt;
    bool locked;

    static Fields of(const GPS_Reading& r) {
        return {r.Id(), r.Latitude(), r.Longitude(), r.Speed(), r.Direction(), r.GMT(), r.Locked()};
    }
    // Bit for bit, so that a NaN equals itself.
    friend bool operator==(const Fields& a, const Fields& b) {
        return a.id == b.id && std::bit_cast<std::uint32_t>(a.latitude) == std::bit_cast<std::uint32_t>(b.latitude) &&
               std::bit_cast<std::uint32_t>(a.longitude) == std::bit_cast<std::uint32_t>(b.longitude) &&
               std::bit_cast<std::uint32_t>(a.speed) == std::bit_cast<std::uint32_t>(b.speed) &&
               std::bit_cast<std::uint32_t>(a.direction) == std::bit_cast<std::uint32_t>(b.direction) &&
               std::bit_cast<std::uint64_t>(a.gmt) == std::bit_cast<std::uint64_t>(b.gmt) && a.locked == b.locked;
    }
};

// The documented number rule: blanks, a sign, digits, optionally the
// decimal separator and digits, blanks. Too large is no number; too
// small is zero.
std::optional<double> rule_number(std::string_view s, std::string_view separator) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    const auto digits = [](std::string_view t) {
        std::size_t n = 0;
        while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
        return n;
    };
    const std::size_t whole = digits(s);
    if (whole == 0) return std::nullopt;
    std::string text(s.substr(0, whole));
    std::string_view rest = s.substr(whole);
    if (!rest.empty()) {
        if (rest.substr(0, separator.size()) != separator) return std::nullopt;
        rest.remove_prefix(separator.size());
        const std::size_t fraction = digits(rest);
        if (fraction == 0 || fraction != rest.size()) return std::nullopt;
        text += '.';
        text += rest;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        if (text.substr(0, whole).find_first_not_of('0') != std::string::npos) return std::nullopt;
        value = 0;
    } else if (ec != std::errc() || end != text.data() + text.size()) {
        fail("from_chars refused a well-formed number");
    }
    return negative ? -value : value;
}

std::optional<float> rule_single(std::string_view s, std::string_view separator) {
    const auto x = rule_number(s, separator);
    if (!x || std::fabs(*x) >= SINGLE_OVERFLOW_THRESHOLD) return std::nullopt;
    return static_cast<float>(*x);
}

// What the rule loads from `text`, or nothing.
std::optional<Fields> rule_load(std::string_view text, std::string_view separator) {
    std::string_view piece[7];
    for (int i = 0; i < 7; ++i) {
        const std::size_t comma = text.find(',');
        if (comma == std::string_view::npos && i < 6) return std::nullopt;
        piece[i] = text.substr(0, comma);
        if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
    }
    const auto id_single = rule_single(piece[0], separator);
    const auto latitude = rule_single(piece[1], separator);
    const auto longitude = rule_single(piece[2], separator);
    const auto speed = rule_single(piece[3], separator);
    const auto direction = rule_single(piece[4], separator);
    const auto gmt = rule_number(piece[5], separator);
    const auto locked = rule_single(piece[6], separator);
    if (!id_single || !latitude || !longitude || !speed || !direction || !gmt || !locked) return std::nullopt;
    if (!(*gmt > -657435.0 && *gmt < 2958466.0)) return std::nullopt;  // no Date: 100-01-01 to 9999-12-31
    const double id = std::nearbyint(static_cast<double>(*id_single));
    if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return Fields{static_cast<std::int32_t>(id), *latitude, *longitude, *speed, *direction, *gmt, *locked != 0.0f};
}

Ref<GPS_Reading> starting_reading(bool odd_values) {
    Ref<GPS_Reading> r = GPS_Reading::create();
    // Whole numbers, readable under every locale; then fractions by the lets.
    if (!r->Load_from_NMEA("7,35,-78,12,180,37622,1")) fail("the starting text does not load");
    r->Latitude(35.5f);
    r->Longitude(-78.25f);
    r->GMT(37622.5);
    if (odd_values) {
        r->Latitude(std::numeric_limits<float>::quiet_NaN());
        r->Longitude(-std::numeric_limits<float>::infinity());
        r->Speed(std::numeric_limits<float>::infinity());
        r->GMT(-1e300);
    }
    return r;
}

// Date day numbers of 100-01-01 and 10000-01-01.
constexpr double FIRST_TEXT_DATE = -657434;
constexpr double END_TEXT_DATE = 2958466;

void check_xml(GPS_Reading& r) {
    Variant xml;
    const HRESULT hr = r.Invoke(0x68030000, DISPATCH_PROPERTYGET, nullptr, 0, &xml);
    const double gmt = r.GMT();
    if (succeeded(hr)) {
        check(xml.type() == VarType::String && xml.string().starts_with("<GPS_READING><ID>"), "XML is no reading");
        return;
    }
    check(hr == E_OVERFLOW, "XML fails other than with Overflow");
    // A day off each end, clear of where rounding to the second decides.
    check(!(gmt >= FIRST_TEXT_DATE + 1 && gmt < END_TEXT_DATE - 1), "XML overflows for a printable GMT");
    const Error e = take_error_info(hr);
    check(e.number() == hr && !e.description().empty(), "XML fails without error info");
}

bool in_german = false;

void use_locale(bool german) {
    if (german == in_german) return;
    setenv("LC_ALL", german ? "de_DE.UTF-8" : "C", 1);
    automation::refresh_user_locale();
    in_german = german;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("LC_ALL", "C", 1);
    automation::refresh_user_locale();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    use_locale(data[0] & 1);
    const bool odd_values = data[0] & 2;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string separator = automation::user_locale().decimal_separator;

    Ref<GPS_Reading> typed = starting_reading(odd_values);
    const Fields before = Fields::of(*typed);
    const bool loaded = typed->Load_from_NMEA(text);
    const Fields after = Fields::of(*typed);
    const std::optional<Fields> rule = rule_load(text, separator);

    check(loaded == rule.has_value(), "Load_from_NMEA and its documented rule disagree on the text");
    if (loaded) {
        check(after == *rule, "Load_from_NMEA loaded other values than the rule reads");
        check(std::isfinite(after.latitude) && std::isfinite(after.longitude) && std::isfinite(after.speed) &&
                  std::isfinite(after.direction) && std::isfinite(after.gmt),
              "Load_from_NMEA stored a value that is not finite");
    } else {
        check(after == before, "a failed Load_from_NMEA changed the reading");
    }

    // The same call, late-bound, passing the text by reference as hosts do.
    Ref<GPS_Reading> late = starting_reading(odd_values);
    Variant argument(text);
    Variant by_ref = Variant::by_ref(argument);
    Variant result;
    const HRESULT hr = late->Invoke(0x60030011, DISPATCH_METHOD, &by_ref, 1, &result);
    check(succeeded(hr), "the late-bound Load_from_NMEA failed");
    check(result.type() == VarType::Bool && result.boolean() == loaded, "the late-bound Load_from_NMEA answers otherwise");
    check(Fields::of(*late) == after, "the late-bound Load_from_NMEA loads otherwise");
    check(argument.type() == VarType::String && argument.string() == text, "Load_from_NMEA wrote to its argument");

    check_xml(*typed);
    return 0;
}
