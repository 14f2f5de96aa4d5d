/*
 * Builds four NMEA streams in memory from constants and seeded Random sequences. ublox_sky()
 * supplies the satellites, snr_of() gives them signals, and Track moves a position; the generators
 * put these into sentences and append the finished text to one string. The multi-system receiver
 * writes each second through append_ublox_cycle(), the other two in their own loops. A draw
 * advances its generator's sequence, so adding, dropping or reordering draws changes the signals
 * that follow.
 */
#include "tools/generate/test_receivers.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "tools/generate/nmea_sentence.h"
#include "tools/generate/sky.h"

namespace trevanqo::generate {

namespace {

// 2024-06-15 13:20:00 UTC, in seconds of the day, and its date field.
constexpr int START_SECOND_OF_DAY = 13 * 3600 + 20 * 60;
// No stream crosses midnight, so one constant date serves every RMC.
constexpr std::string_view DATE = "150624";

struct Satellite {
    int number;         // as the talker numbers it
    int elevation, azimuth;
};

struct System {
    std::string_view talker;  // of its GSV
    int system_id;            // NMEA 4.10
    int signal_id;            // its GSV's signal
    std::vector<Satellite> satellites;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The order matters: ten_hz() and stationary() take entry 0 as their GPS satellites, and signals
// are drawn in list order.
const std::vector<System>& ublox_sky() {
    static const std::vector<System> systems = {
        {"GP", 1, 1, {{3, 44, 295}, {4, 63, 61}, {6, 17, 238}, {11, 29, 152}, {12, 72, 188}, {19, 9, 110},
                      {22, 36, 15}, {24, 53, 259}, {26, 21, 321}}},
        {"GL", 2, 1, {{66, 38, 285}, {67, 62, 15}, {68, 22, 110}, {76, 47, 200}, {82, 29, 330}}},
        {"GA", 3, 7, {{5, 33, 60}, {9, 58, 140}, {24, 14, 250}, {31, 41, 10}}},
        {"GB", 4, 1, {{11, 49, 175}, {21, 27, 95}, {34, 19, 300}}},
    };
    return systems;
}

// A position moving north-east from downtown Raleigh at `knots`.
struct Track {
    double latitude, longitude, knots, course;
    // Flat approximation with 111320 metres to a degree, a degree of longitude being shrunk by the
    // cosine of the latitude just updated. At 18 knots one second is 18 * 1852 / 3600 = 9.26
    // metres; a course of 45 degrees puts about 6.55 of them north and as many east.
    void advance(double seconds) {
        constexpr double RAD = 3.14159265358979323846 / 180.0;
        const double metres = knots * 1852.0 / 3600.0 * seconds;
        latitude += metres * std::cos(course * RAD) / 111320.0;
        longitude += metres * std::sin(course * RAD) / (111320.0 * std::cos(latitude * RAD));
    }
};

std::string time_field(double second_of_day, int decimals) {
    const long long hundredths = std::llround(second_of_day * 100);
    const long long s = hundredths / 100;
    std::string out;
    append_integer(out, s / 3600, 2);
    append_integer(out, s / 60 % 60, 2);
    append_decimal(out, (s % 60) * 100 + hundredths % 100, 2, 2);
    if (decimals == 3) out += '0';
    return out;
}

// ddmm.mmmmm with `decimals` of a minute, and the hemisphere.
std::string angle(double deg, int degree_digits, int decimals, char positive, char negative) {
    // The whole angle is rounded before it is split, which keeps the minutes below 60. 35.7796
    // degrees at five decimals is 214677600 units; divided by 6000000 that is 35, with 4677600
    // left: 3546.77600.
    long long unit = 1;
    for (int i = 0; i < decimals; ++i) unit *= 10;
    const long long units = std::llround(std::abs(deg) * 60.0 * static_cast<double>(unit));
    std::string out;
    append_integer(out, units / (60 * unit), degree_digits);
    append_decimal(out, units % (60 * unit), decimals, 2);
    out += ',';
    out += deg < 0 ? negative : positive;
    return out;
}

struct Cycle {
    double second_of_day;
    std::optional<Track> fix;  // none while the receiver has no fix
    int altitude_cm;
};

// The signals of this second: a seeded jitter; a satellite under 10 degrees
// has none.
std::optional<int> snr_of(const Satellite& s, Random& random) {
    // Returns before the draw, so a low satellite takes nothing from the random sequence. One at
    // 72 degrees gets 25 + 18 plus its draw.
    if (s.elevation < 10) return std::nullopt;
    return 25 + s.elevation / 4 + random.between(0, 6);
}

// Appends one second of the receiver. Signals are drawn once, at the top, so that the used count,
// the GSA lists and the GSV series agree. Without a fix they are still drawn and shown in GSV,
// while GSA lists no satellite.
void append_ublox_cycle(std::string& out, const Cycle& c, Random& random, bool with_gst) {
    const std::string t = time_field(c.second_of_day, 2);
    const bool fix = c.fix.has_value();
    // Which satellites have signals, and so are used.
    std::vector<std::vector<std::optional<int>>> snr;
    int used = 0;
    // snr runs parallel to ublox_sky(): snr[k][i] belongs to satellite i of system k, which the
    // GSA and GSV loops rely on. This sky gives 20 used of 21, number 19 being too low.
    for (const System& sys : ublox_sky()) {
        snr.emplace_back();
        for (const Satellite& s : sys.satellites) {
            snr.back().push_back(snr_of(s, random));
            used += snr.back().back().has_value();
        }
    }
    Sentence rmc("GNRMC");
    rmc.text(t);
    // angle() brings its own comma before the hemisphere, so one text() fills two fields; without
    // a fix ",,," stands for all four position fields.
    if (fix)
        rmc.text("A")
            .text(angle(c.fix->latitude, 2, 5, 'N', 'S'))
            .text(angle(c.fix->longitude, 3, 5, 'E', 'W'))
            .decimal(std::llround(c.fix->knots * 1000), 3)
            .decimal(std::llround(c.fix->course * 100), 2);
    else
        rmc.text("V").text(",,,").empty().empty();
    rmc.text(DATE).empty().empty().text(fix ? "A" : "N").text(fix ? "V" : "V");
    out += rmc.finish();

    Sentence vtg("GNVTG");
    // Speed in knots, then in km/h, both in thousandths: 18 knots give 18.000 and 18 * 1852 =
    // 33336, written 33.336.
    if (fix)
        vtg.decimal(std::llround(c.fix->course * 100), 2).text("T").empty().text("M")
            .decimal(std::llround(c.fix->knots * 1000), 3).text("N")
            .decimal(std::llround(c.fix->knots * 1852), 3).text("K").text("A");
    else
        vtg.empty().text("T").empty().text("M").empty().text("N").empty().text("K").text("N");
    out += vtg.finish();

    Sentence gga("GNGGA");
    gga.text(t);
    if (fix)
        gga.text(angle(c.fix->latitude, 2, 5, 'N', 'S'))
            .text(angle(c.fix->longitude, 3, 5, 'E', 'W'))
            .integer(1).integer(used > 12 ? 12 : used, 2).decimal(7 + used % 3, 2)
            .decimal(c.altitude_cm / 10, 1).text("M").decimal(-331, 1).text("M");
    else
        gga.text(",,,").integer(0).integer(0, 2).empty().empty().text("M").empty().text("M");
    gga.empty().empty();
    out += gga.finish();

    const std::vector<System>& systems = ublox_sky();
    for (std::size_t k = 0; k < systems.size(); ++k) {
        Sentence gsa("GNGSA");
        gsa.text("A").integer(fix ? 3 : 1);
        int channels = 0;
        for (std::size_t i = 0; i < systems[k].satellites.size(); ++i)
            if (fix && snr[k][i]) {
                gsa.integer(systems[k].satellites[i].number, 2);
                ++channels;
            }
        // Pads to twelve satellite slots, so that the DOPs and the system ID keep their places.
        // GPS fills eight and gets four empty ones; without a fix all twelve are empty.
        for (; channels < 12; ++channels) gsa.empty();
        if (fix) gsa.decimal(125 + used % 4, 2).decimal(70 + used % 3, 2).decimal(101, 2);
        else gsa.empty().empty().empty();
        gsa.integer(systems[k].system_id);
        out += gsa.finish();
    }
    for (std::size_t k = 0; k < systems.size(); ++k) {
        const System& sys = systems[k];
        const int count = static_cast<int>(sys.satellites.size());
        // Rounds up to four satellites a message: 9 take 3 messages, 5 take 2, and 4 or 3 take 1.
        // The last one is not padded.
        const int messages = (count + 3) / 4;
        for (int m = 0; m < messages; ++m) {
            Sentence gsv(std::string(sys.talker) + "GSV");
            gsv.integer(messages).integer(m + 1).integer(count, 2);
            for (int i = m * 4; i < count && i < m * 4 + 4; ++i) {
                const Satellite& s = sys.satellites[static_cast<std::size_t>(i)];
                gsv.integer(s.number, 2).integer(s.elevation, 2).integer(s.azimuth, 3);
                if (snr[k][static_cast<std::size_t>(i)]) gsv.integer(*snr[k][static_cast<std::size_t>(i)], 2);
                else gsv.empty();
            }
            gsv.integer(sys.signal_id);
            out += gsv.finish();
        }
    }
    if (with_gst && fix) {
        Sentence gst("GNGST");
        gst.text(t).decimal(12 + random.between(0, 5), 2).decimal(150, 2).decimal(90, 2).decimal(1234, 1)
            .decimal(110, 2).decimal(95, 2).decimal(210, 2);
        out += gst.finish();
    }
}

// Frame bytes come from the same Random as the signals, so the two variants share times and
// positions, but their signal levels can differ from the second cycle on.
std::string ublox_gn(bool with_ubx) {
    Random random(180424);
    Track track{35.7796, -78.6382, 18.0, 45.0};
    std::string out;
    int altitude_cm = 10500;
    for (int i = 0; i < 120; ++i) {
        Cycle c{static_cast<double>(START_SECOND_OF_DAY + i), std::nullopt, altitude_cm};
        // The track moves only after a cycle with a fix is written, so the first fix shows the
        // starting position.
        if (i >= 3) c.fix = track;  // a cold start of three seconds
        std::string cycle;
        append_ublox_cycle(cycle, c, random, true);
        if (!with_ubx) {
            out += cycle;
        } else {
            // A UBX NAV frame before every second sentence of the cycle,
            // its payload holding a 0x24 now and then; no line end after it.
            std::size_t at = 0;
            int n = 0;
            // n restarts with each cycle: the 15 sentences of a cycle with a fix get 8 frames, the
            // 14 of one without get 7.
            while (at < cycle.size()) {
                // Relies on CR LF ending each sentence; npos + 2 would wrap round to 1 instead of
                // moving on.
                const std::size_t end = cycle.find("\r\n", at) + 2;
                if (n++ % 2 == 0) {
                    std::string frame = "\xB5\x62\x01\x07";
                    // The payload length, low byte first. Its zero byte is appended as a
                    // character, because a string built from a literal would stop there.
                    frame += static_cast<char>(8);
                    frame += '\0';
                    for (int b = 0; b < 8; ++b) frame += static_cast<char>(random.between(0, 3) == 0 ? 0x24 : random.between(0x80, 0xFF));
                    frame += "\x3A\x5C";
                    out += frame;
                }
                out.append(cycle, at, end - at);
                at = end;
            }
        }
        if (i >= 3) track.advance(1.0);
        // Climbs for five seconds and falls back over the next five, between 105.00 and 106.00
        // metres.
        altitude_cm += (i % 10 < 5 ? 20 : -20);
    }
    return out;
}

// Covers 30 seconds in 300 steps, with a fix from the first one.
std::string ten_hz() {
    Random random(1010);
    Track track{35.7338667, -78.7477833, 25.0, 10.0};
    std::string out;
    int altitude_dm = 950;
    for (int i = 0; i < 300; ++i) {
        const double second = START_SECOND_OF_DAY + i / 10.0;
        const std::string t = time_field(second, 2);
        Sentence rmc("GPRMC");
        rmc.text(t).text("A").text(angle(track.latitude, 2, 4, 'N', 'S')).text(angle(track.longitude, 3, 4, 'E', 'W'))
            .decimal(std::llround(track.knots * 10), 1, 3).decimal(std::llround(track.course * 10), 1, 3)
            .text(DATE).empty().empty().text("A");
        out += rmc.finish();
        Sentence gga("GPGGA");
        gga.text(t).text(angle(track.latitude, 2, 4, 'N', 'S')).text(angle(track.longitude, 3, 4, 'E', 'W'))
            .integer(1).integer(6, 2).decimal(11, 1).decimal(altitude_dm, 1).text("M").decimal(-331, 1).text("M")
            .empty().empty();
        out += gga.finish();
        Sentence gsa("GPGSA");
        gsa.text("A").integer(3);
        for (int prn : {3, 4, 11, 12, 22, 24}) gsa.integer(prn, 2);
        for (int k = 0; k < 6; ++k) gsa.empty();
        gsa.decimal(19, 1).decimal(11, 1).decimal(15, 1);
        out += gsa.finish();
        // The series follows the last epoch of each second, and only here are signals drawn.
        if (i % 10 == 9) {
            const std::vector<Satellite>& sats = ublox_sky()[0].satellites;
            const int count = static_cast<int>(sats.size());
            // Three messages fit the nine satellites of the list; beyond twelve, the rest would be
            // left out.
            for (int m = 0; m < 3; ++m) {
                Sentence gsv("GPGSV");
                gsv.integer(3).integer(m + 1).integer(count, 2);
                for (int k = m * 4; k < count && k < m * 4 + 4; ++k) {
                    const Satellite& s = sats[static_cast<std::size_t>(k)];
                    gsv.integer(s.number, 2).integer(s.elevation, 2).integer(s.azimuth, 3);
                    if (const auto snr = snr_of(s, random)) gsv.integer(*snr, 2);
                    else gsv.empty();
                }
                out += gsv.finish();
            }
        }
        track.advance(0.1);
        // Ten steps of 0.1 metre up, then ten down: 95.0 to 96.0 metres and back every two
        // seconds.
        altitude_dm += i % 20 < 10 ? 1 : -1;
    }
    return out;
}

// Covers 60 seconds, the first five without a fix, at constant coordinates and altitude.
std::string stationary() {
    Random random(7);
    std::string out;
    for (int i = 0; i < 60; ++i) {
        const std::string t = time_field(START_SECOND_OF_DAY + i, 2);
        const bool fix = i >= 5;
        Sentence rmc("GPRMC");
        rmc.text(t).text(fix ? "A" : "V");
        if (fix) rmc.text(angle(51.4778, 2, 4, 'N', 'S')).text(angle(-0.0014, 3, 4, 'E', 'W'));
        else rmc.text(",,,");
        rmc.empty().empty().text(DATE).empty().empty().text(fix ? "A" : "N");
        out += rmc.finish();
        Sentence gga("GPGGA");
        gga.text(t);
        if (fix) gga.text(angle(51.4778, 2, 4, 'N', 'S')).text(angle(-0.0014, 3, 4, 'E', 'W')).integer(1).integer(5, 2)
                     .decimal(14, 1).decimal(462, 1).text("M").empty().empty();
        else gga.text(",,,").integer(0).integer(0, 2).empty().empty().empty().empty().empty();
        gga.empty().empty();
        out += gga.finish();
        Sentence gsa("GPGSA");
        gsa.text("A").integer(fix ? 3 : 1);
        // Five satellites and the seven empty slots below make twelve; without a fix these five
        // are empty too.
        for (int prn : {3, 4, 12, 22, 24}) fix ? gsa.integer(prn, 2) : gsa.empty();
        for (int k = 0; k < 7; ++k) gsa.empty();
        if (fix) gsa.decimal(24, 1).decimal(14, 1).decimal(19, 1);
        else gsa.empty().empty().empty();
        out += gsa.finish();
        const std::vector<Satellite>& sats = ublox_sky()[0].satellites;
        for (int m = 0; m < 3; ++m) {
            Sentence gsv("GPGSV");
            gsv.integer(3).integer(m + 1).integer(static_cast<long long>(sats.size()), 2);
            for (int k = m * 4; k < static_cast<int>(sats.size()) && k < m * 4 + 4; ++k) {
                const Satellite& s = sats[static_cast<std::size_t>(k)];
                gsv.integer(s.number, 2).integer(s.elevation, 2).integer(s.azimuth, 3);
                // Drawn before the fix is considered, so the start of the fix does not shift the
                // random sequence.
                const auto snr = snr_of(s, random);
                if (snr && fix) gsv.integer(*snr, 2);
                else gsv.empty();
            }
            out += gsv.finish();
        }
    }
    return out;
}

}  // namespace

// Each generator seeds its own Random, so no recording depends on another or on their order.
std::vector<Recording> test_receivers() {
    return {{"ublox-gn.nmea", ublox_gn(false)},
            {"ten-hz.nmea", ten_hz()},
            {"ubx-mixed.nmea", ublox_gn(true)},
            {"stationary.nmea", stationary()}};
}

}  // namespace trevanqo::generate
