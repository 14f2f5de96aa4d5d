/*
 * Turns one second of receiver state into the NMEA lines sent for it. epoch_sentences() passes the
 * Epoch to one builder each for RMC, VTG and GGA, then goes over the constellations twice, first
 * for GSA and then for GSV. The builders fill a Sentence field by field and share nothing but the
 * Epoch they read. With or without a fix these sentences keep their number of fields: a missing
 * value becomes an empty field, so the later ones stay in place.
 */
#include "tools/generate/epoch_sentences.h"

#include <cmath>

#include "tools/generate/nmea_sentence.h"

namespace trevanqo::generate {

namespace {

constexpr int GEOID_SEPARATION_DECIMETRES = -331;  // central North Carolina
constexpr int SATELLITES_PER_GSV = 4;

// Degrees and minutes to 1/10000 of a minute: "ddmm.mmmm" or "dddmm.mmmm".
std::string angle_field(double deg, int degree_digits, char positive, char negative) {
    // Rounding once, before the split, keeps the minutes below 60: 35.99999999 degrees gives
    // 21600000 units, so "3600.0000" and not "3560.0000". For 35 degrees 44.032 minutes the units
    // are 21440320, which split into 35 and 440320, written "44.0320".
    const long long units = std::llround(std::abs(deg) * 60.0 * 10000.0);
    std::string out;
    append_integer(out, units / 600000, degree_digits);
    append_decimal(out, units % 600000, 4, 2);
    out += ',';
    out += deg < 0 ? negative : positive;
    return out;
}

std::string address(std::string_view talker, std::string_view type) {
    std::string a(talker);
    a += type;
    return a;
}

std::string rmc(std::string_view talker, const Epoch& e) {
    Sentence s(address(talker, "RMC"));
    s.text(utc_time_field(e.utc));
    if (e.fix)
        s.text("A")
            .text(latitude_field(e.fix->latitude_deg))
            .text(longitude_field(e.fix->longitude_deg))
            .decimal(e.fix->speed_tenths_knot, 1, 3)
            .decimal(e.fix->course_tenths_deg, 1, 3);
    else
        s.text("V").text(",,,").empty().empty();  // position (four fields), speed, course
    s.text(utc_date_field(e.utc)).empty().empty();  // no magnetic variation
    s.text(e.fix ? "A" : "N");                      // mode: autonomous, or not valid
    return s.finish();
}

std::string vtg(std::string_view talker, const Epoch& e) {
    Sentence s(address(talker, "VTG"));
    if (e.fix) {
        // 1 knot is 1.852 km/h and both values are in tenths, so 224 (22.4 knots) becomes 414.848,
        // rounded to 415 and written "041.5".
        const long long kmh_tenths = std::llround(e.fix->speed_tenths_knot * 1.852);
        s.decimal(e.fix->course_tenths_deg, 1, 3).text("T").empty().text("M");
        s.decimal(e.fix->speed_tenths_knot, 1, 3).text("N").decimal(kmh_tenths, 1, 3).text("K").text("A");
    } else {
        s.empty().text("T").empty().text("M").empty().text("N").empty().text("K").text("N");
    }
    return s.finish();
}

// Sums over the constellations, so the total can pass the 12 channels of a single GSA;
// dilution_for() clamps it.
int satellites_used(const Epoch& e) {
    int n = 0;
    for (const Constellation& c : e.constellations) n += static_cast<int>(c.view.used.size());
    return n;
}

std::string gga(std::string_view talker, const Epoch& e) {
    Sentence s(address(talker, "GGA"));
    s.text(utc_time_field(e.utc));
    if (e.fix) {
        const int used = satellites_used(e);
        s.text(latitude_field(e.fix->latitude_deg)).text(longitude_field(e.fix->longitude_deg));
        s.integer(1).integer(used, 2).decimal(dilution_for(used).hdop_tenths, 1);
        s.decimal(e.altitude_decimetres, 1).text("M").decimal(GEOID_SEPARATION_DECIMETRES, 1).text("M");
    } else {
        // text() adds one comma of its own, so ",,,", three more, makes four empty fields:
        // latitude, N/S, longitude, E/W.
        s.text(",,,").integer(0).integer(0, 2).empty().empty().text("M").empty().text("M");
    }
    s.empty().empty();  // no differential corrections
    return s.finish();
}

std::string gsa(std::string_view talker, const Epoch& e, const SkyView& view) {
    Sentence s(address(talker, "GSA"));
    s.text("A").integer(e.fix ? 3 : 1);
    // The loop runs over 12 channels whatever the number used, because the dilution fields after
    // them are found by position.
    for (std::size_t channel = 0; channel < 12; ++channel) {
        if (e.fix && channel < view.used.size())
            s.integer(view.used[channel], 2);
        else
            s.empty();
    }
    if (e.fix) {
        // Taken from the total and not from this view's satellites, so the GSA of each
        // constellation states the same HDOP as the GGA.
        const Dilution d = dilution_for(satellites_used(e));
        s.decimal(d.pdop_tenths, 1).decimal(d.hdop_tenths, 1).decimal(d.vdop_tenths, 1);
    } else {
        s.empty().empty().empty();
    }
    return s.finish();
}

void append_gsv(std::vector<std::string>& out, const Constellation& c) {
    const auto& sats = c.view.satellites;
    const int count = static_cast<int>(sats.size());
    // Rounds up: 11 satellites give (11 + 3) / 4 = 3 messages, holding 4, 4 and 3. With no
    // satellites the result is 0 and no GSV is written.
    const int messages = (count + SATELLITES_PER_GSV - 1) / SATELLITES_PER_GSV;
    for (int m = 0; m < messages; ++m) {
        Sentence s(address(c.gsv_talker, "GSV"));
        s.integer(messages).integer(m + 1).integer(count, 2);
        for (int i = m * SATELLITES_PER_GSV; i < count && i < (m + 1) * SATELLITES_PER_GSV; ++i) {
            s.integer(sats[i].prn, 2).integer(sats[i].elevation_deg, 2).integer(sats[i].azimuth_deg, 3);
            if (sats[i].snr)
                s.integer(*sats[i].snr, 2);
            else
                s.empty();
        }
        out.push_back(s.finish());
    }
}

}  // namespace

std::string utc_time_field(std::chrono::sys_seconds t) {
    // Time since the last UTC midnight, which hh_mm_ss splits into hours, minutes and seconds.
    const std::chrono::hh_mm_ss hms(t - std::chrono::floor<std::chrono::days>(t));
    std::string out;
    append_integer(out, hms.hours().count(), 2);
    append_integer(out, hms.minutes().count(), 2);
    append_integer(out, hms.seconds().count(), 2);
    out += ".00";
    return out;
}

std::string utc_date_field(std::chrono::sys_seconds t) {
    const std::chrono::year_month_day ymd(std::chrono::floor<std::chrono::days>(t));
    std::string out;
    append_integer(out, static_cast<unsigned>(ymd.day()), 2);
    append_integer(out, static_cast<unsigned>(ymd.month()), 2);
    append_integer(out, static_cast<int>(ymd.year()) % 100, 2);
    return out;
}

std::string latitude_field(double deg) { return angle_field(deg, 2, 'N', 'S'); }
std::string longitude_field(double deg) { return angle_field(deg, 3, 'E', 'W'); }

std::vector<std::string> epoch_sentences(std::string_view fix_talker, const Epoch& epoch) {
    // add_line_noise() in sample_drives.cpp finds the RMC at index 0 and the GGA at index 2, so
    // keep this order.
    std::vector<std::string> lines{rmc(fix_talker, epoch), vtg(fix_talker, epoch), gga(fix_talker, epoch)};
    for (const Constellation& c : epoch.constellations) lines.push_back(gsa(fix_talker, epoch, c.view));
    for (const Constellation& c : epoch.constellations) append_gsv(lines, c);
    return lines;
}

}  // namespace trevanqo::generate
