// The reading as text: XML renders it, Load_from_NMEA loads it.
//
// XML writes each value in its text form under the user locale
// (automation/value_text.h). Load_from_NMEA reads comma-separated numbers
// by the same locale's rules; its rule is documented in gps_reading.h,
// where hosts read it.
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "automation/numeric.h"
#include "automation/value_text.h"
#include "reading/gps_reading.h"

namespace trevanqo {

namespace {

// The pieces of a loadable text: Id, Latitude, Longitude, Speed,
// Direction, GMT, Locked.
constexpr std::size_t LOADED_PIECES = 7;

// A piece read as a Single; none when it is no number or beyond the
// Single range.
std::optional<float> single_of(std::string_view piece) {
    const std::optional<double> number = automation::parse_locale_number(piece);
    if (!number || std::fabs(*number) >= automation::SINGLE_OVERFLOW_THRESHOLD) return std::nullopt;
    return static_cast<float>(*number);
}

// A piece read as a Single and rounded half to even to a Long; none when
// it is no number or beyond the Long range.
std::optional<std::int32_t> long_of(std::string_view piece) {
    const std::optional<float> single = single_of(piece);
    if (!single) return std::nullopt;
    const double rounded = std::nearbyint(static_cast<double>(*single));
    if (rounded < std::numeric_limits<std::int32_t>::min() || rounded > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

// The first LOADED_PIECES pieces between commas, or none when the text
// has fewer. Empty pieces count.
std::optional<std::array<std::string_view, LOADED_PIECES>> split_pieces(std::string_view text) {
    std::array<std::string_view, LOADED_PIECES> pieces;
    for (std::size_t i = 0; i < LOADED_PIECES; ++i) {
        const std::size_t comma = text.find(',');
        if (comma == std::string_view::npos) {
            if (i + 1 < LOADED_PIECES) return std::nullopt;
            pieces[i] = text;
            break;
        }
        pieces[i] = text.substr(0, comma);
        text.remove_prefix(comma + 1);
    }
    return pieces;
}

}  // namespace

std::string GPS_Reading::XML() const {
    // All seven values are taken before any text is built.
    const std::int32_t id = Id();
    const Date gmt = GMT();
    const float latitude = Latitude();
    const float longitude = Longitude();
    const float speed = Speed();
    const float direction = Direction();
    const bool locked = Locked();

    using namespace automation;
    std::string xml;
    xml.reserve(192);
    xml += "<GPS_READING><ID>";
    xml += text_of_long(id);
    xml += "</ID><GMT>";
    xml += text_of_date(gmt);
    xml += "</GMT><LATITUDE>";
    xml += text_of_single(latitude);
    xml += "</LATITUDE><LONGITUDE>";
    xml += text_of_single(longitude);
    xml += "</LONGITUDE><SPEED>";
    xml += text_of_single(speed);
    xml += "</SPEED><DIRECTION>";
    xml += text_of_single(direction);
    xml += "</DIRECTION><LOCKED>";
    xml += text_of_boolean(locked);
    xml += "</LOCKED></GPS_READING>";
    return xml;
}

bool GPS_Reading::Load_from_NMEA(const std::string& theString) {
    const auto pieces = split_pieces(theString);
    if (!pieces) return false;
    const auto& p = *pieces;
    // Every piece is read before any field changes.
    const std::optional<std::int32_t> id = long_of(p[0]);
    const std::optional<float> latitude = single_of(p[1]);
    const std::optional<float> longitude = single_of(p[2]);
    const std::optional<float> speed = single_of(p[3]);
    const std::optional<float> direction = single_of(p[4]);
    // A day count as a double: a Single near 37622 resolves only minutes.
    const std::optional<double> gmt = automation::parse_locale_number(p[5]);
    const std::optional<float> locked = single_of(p[6]);
    if (!id || !latitude || !longitude || !speed || !direction || !gmt || !locked) return false;
    // A day count that is no Date would make every text form and copy of
    // the reading fail later.
    if (!automation::in_date_range(*gmt)) return false;

    mId = *id;  // Id has no Let
    Latitude(*latitude);
    Longitude(*longitude);
    Speed(*speed);
    Direction(*direction);
    GMT(*gmt);
    Locked(*locked != 0.0f);
    return true;
}

}  // namespace trevanqo
