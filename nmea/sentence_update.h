// What one sentence says, whatever sentence it is: an optional for each
// quantity, empty where the sentence did not carry it (its field empty, or
// no such field in that sentence). Numbers are read from the text at full
// precision, never rounded through a Single. Units are those of the
// sentences: degrees (north, east positive), metres, knots, seconds.
// Fixed-size arrays keep an update free of allocation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace trevanqo::nmea {

enum class SentenceName : std::uint8_t { RMC, GGA, GSA, GSV, VTG, GLL, ZDA, GST };

std::string_view sentence_name_text(SentenceName name);

// A UTC calendar date.
struct CalendarDate {
    int year = 0;  // four digits
    int month = 0;
    int day = 0;
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// A satellite as a daemon's clients know it: the GNSS (gnssid: 0 GPS,
// 1 SBAS, 2 Galileo, 3 BeiDou, 5 QZSS, 6 GLONASS), the satellite within it
// (svid) and the one PRN number that names it across systems (GPS 1-32,
// SBAS 120-158, GLONASS 65-96, QZSS 193-202, Galileo 301-336, BeiDou
// 401-463).
struct SatelliteId {
    int prn = 0;
    int gnssid = 0;
    int svid = 0;
    friend bool operator==(const SatelliteId&, const SatelliteId&) = default;
};

struct SatelliteInView {
    SatelliteId id;
    std::optional<int> elevation{};  // degrees, -90 to 90
    std::optional<int> azimuth{};    // degrees from true north, 0 to 359
    std::optional<int> snr{};        // dB-Hz; empty while not tracked
    friend bool operator==(const SatelliteInView&, const SatelliteInView&) = default;
};

struct SentenceUpdate {
    SentenceName sentence = SentenceName::RMC;
    std::array<char, 2> talker{};  // "GP", "GN", "BD"...

    // Time and date.
    std::optional<double> time_of_day{};  // seconds since UTC midnight, with the receiver's fraction
    std::optional<CalendarDate> date{};

    // Position.
    std::optional<double> latitude{}, longitude{};     // degrees
    std::optional<double> altitude_msl{};            // metres above mean sea level (GGA)
    std::optional<double> geoid_separation{};        // metres, the geoid above the ellipsoid (GGA)

    // Motion.
    std::optional<double> speed_knots{};
    std::optional<double> track{};                   // degrees from true north
    std::optional<double> magnetic_variation{};      // degrees, east positive (RMC)

    // Fix quality.
    std::optional<bool> valid{};            // RMC and GLL status: A true, V false
    std::optional<char> mode_indicator{};   // A D E F M N P R S (RMC, GLL, VTG, GGA-less receivers)
    std::optional<char> nav_status{};       // RMC 4.10: S safe, C caution, U unsafe, V not valid
    std::optional<int> quality{};           // GGA 0-8
    std::optional<int> satellites_used{};   // GGA
    std::optional<double> hdop{}, vdop{}, pdop{};
    std::optional<double> dgps_age{};       // seconds (GGA)
    std::optional<int> dgps_station{};      // (GGA)
    std::optional<int> fix_mode{};          // GSA: 1 none, 2 2D, 3 3D
    std::optional<int> system_id{};         // GSA, GSV 4.10: 1 GPS, 2 GLONASS, 3 Galileo, 4 BeiDou, 5 QZSS, 6 NavIC
    std::optional<int> signal_id{};         // GSV 4.10

    // GSA: the satellites used (at most 12).
    std::array<SatelliteId, 12> used{};
    int used_count = 0;

    // GSV: one message of a series, with up to four satellites.
    std::optional<int> gsv_messages{}, gsv_message{}, satellites_in_view{};
    std::array<SatelliteInView, 4> in_view{};
    int in_view_count = 0;

    // GST: error statistics, metres (orientation in degrees from true north).
    std::optional<double> range_rms{}, major_axis{}, minor_axis{}, orientation{};
    std::optional<double> latitude_error{}, longitude_error{}, altitude_error{};

    // ZDA: the local zone.
    std::optional<int> zone_hours{}, zone_minutes{};

    friend bool operator==(const SentenceUpdate&, const SentenceUpdate&) = default;
};

}  // namespace trevanqo::nmea
