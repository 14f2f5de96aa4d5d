// The two sample drives: their routes, skies and timelines, the events
// written into them (loss of fix, silence, line noise) and the header that
// tells a reader about them. Everything the header states is computed from
// the same constants that make the sentences, so it cannot drift from them.
#include "tools/generate/sample_drives.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "tools/generate/drive_model.h"
#include "tools/generate/epoch_sentences.h"
#include "tools/generate/nmea_sentence.h"
#include "tools/generate/sky.h"

namespace trevanqo::generate {

namespace {

using std::chrono::sys_seconds;
using namespace std::chrono_literals;

// ---- Raleigh drive: GPS only, GP talker, 4800 baud -------------------------

// Starts where the component's simulator sentence puts its fix.
constexpr RouteStart RALEIGH_START{35.0 + 44.032 / 60.0, -(78.0 + 44.867 / 60.0), 0.0};

// Driving and stops add up to 688 s (625 + 63). The event times below count seconds of this drive,
// and the header states them whether or not the drive reaches them, so check them after shortening
// a leg.
constexpr Leg RALEIGH_ROUTE[] = {
    {"north out of a car park to a light", 0.0, 25.0, 70, 20},
    {"right, east along a four-lane road", 90.0, 35.0, 110},
    {"bearing left up a ramp onto a highway", 60.0, 40.0, 40, 0, 1.5},
    {"north-east along the highway", 50.0, 58.5, 170, 0, 0.8},
    {"off at an exit, east to a light", 105.0, 30.0, 70, 15, 3.0},
    {"left, north along a two-lane road to a stop sign", 355.0, 30.0, 120, 12},
    {"right into a side street, and park", 80.0, 18.0, 45, 16},
};

// GPS satellites over central North Carolina: prn, elevation, azimuth,
// and their slow drift (degrees per second).
constexpr SatelliteTrack RALEIGH_GPS[] = {
    {2, 68, 312, -0.006, 0.010}, {5, 24, 48, 0.008, 0.004},   {7, 12, 275, -0.007, -0.003},
    {9, 51, 121, 0.005, -0.012}, {13, 33, 203, -0.004, 0.006}, {15, 8, 160, 0.009, 0.002},
    {18, 77, 27, -0.003, 0.020}, {20, 41, 90, 0.006, 0.003},  {25, 19, 336, -0.008, -0.004},
    {29, 56, 240, 0.004, 0.008}, {30, 5, 12, 0.007, 0.001},
};

constexpr std::uint64_t RALEIGH_SEED = 20240614;
// Midnight UTC falls 330 s into the drive, before the silence begins at 421, so the change of date
// shows in the sentences sent.
constexpr sys_seconds RALEIGH_START_UTC = std::chrono::sys_days{std::chrono::year{2024} / 6 / 14} + 23h + 54min + 30s;

// Seconds after the start.
constexpr int FIX_LOST_FROM = 150;
// Covers seconds 150 to 174, which is 23:57:00 to 23:57:24.
constexpr int FIX_LOST_SECONDS = 25;
constexpr int LAST_SECOND_BEFORE_SILENCE = 420;
// The last second sent is 420 and the next is 510, so 89 seconds in between are left out, not 90.
constexpr int SILENCE_SECONDS = 90;  // between the RMC time stamps on either side
// Entry i goes with GARBLED_BYTES[i]; a time added here needs its bytes there. Noise is written
// only into seconds that are sent, so keep these times out of 421 to 509.
constexpr int GARBLED_BEFORE_GGA_AT[] = {60, 300};
// Must be a second with a fix, outside 150 to 174, since the RMC has no speed digits without one,
// and outside the silence.
constexpr int CORRUPTED_RMC_AT = 240;
constexpr int TRUNCATED_GSV_AT = 560;
// Cuts just after the comma that follows the first satellite's azimuth: 13 characters up to the
// satellite count, 3 for the PRN, 3 for the elevation, 4 for the azimuth and 1 for the comma.
constexpr std::size_t TRUNCATED_LENGTH = 24;

// Bytes a line picks up from a glitch on the wire. They stand between two
// lines, before a "$", so a receiver's framing drops them.
constexpr std::string_view GARBLED_BYTES[] = {"\xE7~}\xFF", "x\x8F?^"};

// ---- short GN drive: GPS + GLONASS, GN talker ------------------------------

constexpr RouteStart DOWNTOWN_START{35.7796, -78.6382, 90.0};

constexpr Leg DOWNTOWN_ROUTE[] = {
    {"east along a downtown street to a light", 90.0, 20.0, 25, 8},
    {"left, north along a one-way street", 0.0, 22.0, 26},
};

// Ten satellites here and seven GLONASS ones below make three and two GSV sentences in each
// second.
constexpr SatelliteTrack DOWNTOWN_GPS[] = {
    {3, 44, 295, 0.004, 0.008},  {4, 63, 61, -0.005, 0.012},  {6, 17, 238, -0.008, -0.002},
    {11, 29, 152, 0.007, 0.003}, {12, 72, 188, -0.002, 0.015}, {19, 9, 110, 0.008, 0.001},
    {22, 36, 15, 0.006, -0.004}, {24, 53, 259, -0.004, 0.006}, {26, 21, 321, -0.007, -0.003},
    {31, 11, 70, 0.009, 0.002},
};

constexpr SatelliteTrack DOWNTOWN_GLONASS[] = {
    {66, 38, 285, 0.006, 0.005}, {67, 62, 15, -0.004, 0.010}, {68, 22, 110, 0.007, 0.002},
    {76, 47, 200, -0.005, 0.006}, {77, 15, 160, -0.008, -0.002}, {82, 29, 330, 0.005, -0.003},
    {83, 71, 58, -0.002, 0.012},
};

constexpr std::uint64_t DOWNTOWN_SEED = 20240615;
constexpr sys_seconds DOWNTOWN_START_UTC = std::chrono::sys_days{std::chrono::year{2024} / 6 / 15} + 13h + 20min;

// ---- building blocks -------------------------------------------------------

std::string number(long long value) {
    std::string out;
    append_integer(out, value);
    return out;
}

// 585 becomes "58.5".
std::string tenths(long long value) {
    std::string out;
    append_decimal(out, value, 1);
    return out;
}

// Reorders the sentence fields so the header shows the same time as the RMC: "235430.00" and
// "140624" become "2024-06-14 23:54:30". The century is fixed at "20", so the dates must lie in
// 2000 to 2099.
std::string utc_text(sys_seconds t) {
    const std::string time = utc_time_field(t);
    const std::string date = utc_date_field(t);
    std::string out = "20";
    out += date.substr(4, 2);
    out += '-';
    out += date.substr(2, 2);
    out += '-';
    out += date.substr(0, 2);
    out += ' ';
    out += time.substr(0, 2);
    out += ':';
    out += time.substr(2, 2);
    out += ':';
    out += time.substr(4, 2);
    return out;
}

// Cuts the NMEA fields apart by position. In "3544.0320,N" the minutes start after two degree
// digits and run for the length less 4 (those digits, the comma and the letter), giving "35
// 44.0320' N". Longitude has three degree digits, hence 3 and 5.
std::string position_text(const RouteStart& start) {
    std::string lat = latitude_field(start.latitude_deg);
    std::string lon = longitude_field(start.longitude_deg);
    std::string out = lat.substr(0, 2) + " " + lat.substr(2, lat.size() - 4) + "' " + lat.back();
    out += ", " + lon.substr(0, 3) + " " + lon.substr(3, lon.size() - 5) + "' " + lon.back();
    return out;
}

// Comment lines: "#", the text, CR LF. They must hold no "$", or a framing
// step would take the rest of the line for a sentence.
class Header {
public:
    void line(std::string_view text = {}) {
        // all_samples() builds both drives before main() opens a file, so this exception leaves
        // existing samples untouched.
        if (text.find('$') != std::string_view::npos) throw std::logic_error("a header line holds a '$'");
        bytes_ += text.empty() ? "#" : "# ";
        bytes_ += text;
        bytes_ += "\r\n";
    }
    // Numbers the legs from 1. The casts drop what lies beyond whole degrees and tenths of a knot,
    // so write headings and speeds in the routes no finer than that.
    void route(std::span<const Leg> legs) {
        int n = 0;
        for (const Leg& leg : legs) {
            std::string text = "  " + number(++n) + ". " + std::string(leg.description) + ": heading " +
                               number(static_cast<long long>(leg.heading_deg)) + ", up to " +
                               tenths(static_cast<long long>(leg.cruise_knots * 10)) + " kn, " +
                               number(leg.drive_seconds) + " s";
            if (leg.stop_seconds > 0) text += ", then stopped " + number(leg.stop_seconds) + " s";
            line(text);
        }
    }
    // Moves the text out, so call it once, after the last line().
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// Needs no separator, since each line from finish() ends in CR LF.
std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l;
    return out;
}

int stops(std::span<const Leg> legs) {
    return static_cast<int>(std::count_if(legs.begin(), legs.end(), [](const Leg& l) { return l.stop_seconds > 0; }));
}

// Reads the speeds of the fixes rather than the cruise speeds of the legs, so the header gives
// what the drive reached. Seconds without a fix or in the silence count too.
int max_speed_tenths(const std::vector<Fix>& fixes) {
    int top = 0;
    for (const Fix& f : fixes) top = std::max(top, f.speed_tenths_knot);
    return top;
}

// Altitude along the road: gentle rolling hills of the Piedmont.
int altitude_decimetres(const Fix& fix) {
    // The two sines keep the result between 88 and 122 m, and at distance 0 it is 105.0 m. It
    // depends on the distance alone, so equal distances give equal altitudes.
    const double metres = 105.0 + 12.0 * std::sin(fix.distance_m / 900.0) + 5.0 * std::sin(fix.distance_m / 310.0);
    return static_cast<int>(std::lround(metres * 10.0));
}

// The line noise of the Raleigh drive, written into one second's lines.
void add_line_noise(int second, std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < std::size(GARBLED_BEFORE_GGA_AT); ++i)
        if (second == GARBLED_BEFORE_GGA_AT[i]) lines[2].insert(0, GARBLED_BYTES[i]);  // lines[2] is the GGA
    if (second == CORRUPTED_RMC_AT) {
        // One digit of the speed flipped on the wire; the checksum still
        // belongs to the sentence as sent.
        std::string& rmc = lines[0];
        // After seven commas, field is the index of the first speed digit: the fields passed are
        // the address, time, status and the four of the position.
        std::size_t field = 0;
        for (int commas = 0; commas < 7; ++commas) field = rmc.find(',', field) + 1;
        // The second of the three digits before the point, the tens of knots. Adding 4 modulo 10
        // gives a different digit in each case: "022.4" becomes "062.4".
        char& digit = rmc[field + 1];
        digit = static_cast<char>('0' + (digit - '0' + 4) % 10);
    }
    if (second == TRUNCATED_GSV_AT) {
        // The second GSV sentence loses its tail, checksum and all.
        for (std::size_t i = 0, seen = 0; i < lines.size(); ++i)
            if (lines[i].compare(3, 3, "GSV") == 0 && ++seen == 2) {
                // The cut removes the CR LF as well, so it is put back and the next sentence still
                // starts on a line of its own.
                lines[i].resize(TRUNCATED_LENGTH);
                lines[i] += "\r\n";
            }
    }
}

}  // namespace

// Makes the sentences first and the header after them, because the header states the size of the
// busiest second, then returns the header in front. The lambdas below are the single source for
// which seconds are lost or silent, used for the count and the sentences alike.
std::string raleigh_drive() {
    const std::vector<Fix> fixes = drive(RALEIGH_START, RALEIGH_ROUTE);
    const int seconds = static_cast<int>(fixes.size());
    const auto at = [](int second) { return RALEIGH_START_UTC + std::chrono::seconds(second); };
    const auto lost = [](int s) { return s >= FIX_LOST_FROM && s < FIX_LOST_FROM + FIX_LOST_SECONDS; };
    const auto silent = [](int s) {
        // Both ends are excluded: seconds 420 and 510 are sent, 421 to 509 are not.
        return s > LAST_SECOND_BEFORE_SILENCE && s < LAST_SECOND_BEFORE_SILENCE + SILENCE_SECONDS;
    };
    int sent = 0;
    for (int s = 0; s < seconds; ++s) sent += silent(s) ? 0 : 1;

    // One generator runs through the whole drive, so each second's signal strengths depend on the
    // draws before it. Adding a satellite to the tracks changes the strengths from that point on.
    Random random(RALEIGH_SEED);
    std::string sentences;
    std::size_t busiest_second = 0;
    for (int s = 0; s < seconds; ++s) {
        Epoch epoch{at(s), fixes[s], altitude_decimetres(fixes[s]), {}};
        // Runs for silent seconds too, ahead of the continue below, so the draws go on through the
        // silence and its length does not alter the signals at a given later second.
        epoch.constellations.push_back({"GP", sky_at(RALEIGH_GPS, s, lost(s), random)});
        // The altitude was already worked out from fixes[s] above, so clearing the fix here
        // affects only what the sentences show.
        if (lost(s)) epoch.fix.reset();
        if (silent(s)) continue;  // the vehicle drives on; the receiver sends nothing
        std::vector<std::string> lines = epoch_sentences("GP", epoch);
        add_line_noise(s, lines);
        const std::string second = join(lines);
        // Measured after the noise is added. The header says 4800 baud carries this many bytes, so
        // after adding satellites or sentences check that it stays within 480.
        busiest_second = std::max(busiest_second, second.size());
        sentences += second;
    }

    Header h;
    h.line("Trevanqo sample drive: drive-raleigh.nmea");
    h.line();
    h.line("Made by tools/generate (trevanqo-generate-samples) from a fixed route, sky and");
    h.line("random seed; running it again writes this file byte for byte. Not a recording.");
    h.line("Receiver: GPS only, GP talker, NMEA 0183 at 4800 baud, one fix a second.");
    h.line("Each second: RMC, VTG, GGA, GSA and three GSV sentences, each with its");
    h.line("checksum and CR LF; the busiest second takes " + number(static_cast<long long>(busiest_second)) +
           " bytes, which 4800 baud carries (480 a second).");
    h.line("Speed and course of each fix are those of the move from the fix before it");
    h.line("(great circle, 6371 km earth radius); positions in 1/10000 of a minute.");
    h.line();
    h.line("Route: a made-up drive on the west side of Raleigh, North Carolina, from");
    h.line("  " + position_text(RALEIGH_START) + ", in " + number(static_cast<long long>(std::size(RALEIGH_ROUTE))) +
           " legs, up to " + tenths(max_speed_tenths(fixes)) + " knots, stopping " + number(stops(RALEIGH_ROUTE)) +
           " times:");
    h.route(RALEIGH_ROUTE);
    // The last fix is at seconds - 1, as the first is at 0.
    h.line("Time: " + utc_text(at(0)) + " to " + utc_text(at(seconds - 1)) + " UTC, " + number(seconds) +
           " s; the date changes at midnight UTC.");
    h.line(number(sent) + " RMC sentences, one a second, except during the silence.");
    h.line();
    // The end shown is the last second without a fix, hence the - 1: 150 + 25 - 1 = 174.
    h.line("Loss of fix: " + utc_text(at(FIX_LOST_FROM)) + " to " + utc_text(at(FIX_LOST_FROM + FIX_LOST_SECONDS - 1)) +
           " UTC, " + number(FIX_LOST_SECONDS) + " s:");
    h.line("  RMC status V with time and date but no position, GGA fix quality 0.");
    h.line("Silence: no bytes at all after the second of " + utc_text(at(LAST_SECOND_BEFORE_SILENCE)) + " UTC;");
    h.line("  the next RMC is stamped " + utc_text(at(LAST_SECOND_BEFORE_SILENCE + SILENCE_SECONDS)) + ", " +
           number(SILENCE_SECONDS) + " s later, so a no-data watchdog goes off.");
    h.line("Line noise:");
    // The same two arrays drive add_line_noise(), so the sizes and times listed are those written.
    for (std::size_t i = 0; i < std::size(GARBLED_BEFORE_GGA_AT); ++i)
        h.line("  " + number(static_cast<long long>(GARBLED_BYTES[i].size())) + " garbled bytes before the GGA of " +
               utc_text(at(GARBLED_BEFORE_GGA_AT[i])) + ";");
    h.line("  the RMC of " + utc_text(at(CORRUPTED_RMC_AT)) + " has one speed digit changed, so its");
    h.line("  checksum is wrong;");
    h.line("  the second GSV of " + utc_text(at(TRUNCATED_GSV_AT)) + " is cut short after " +
           number(TRUNCATED_LENGTH) + " characters.");
    h.line();
    return h.take() + sentences;
}

std::string short_gn_drive() {
    const std::vector<Fix> fixes = drive(DOWNTOWN_START, DOWNTOWN_ROUTE);
    const int seconds = static_cast<int>(fixes.size());
    const auto at = [](int second) { return DOWNTOWN_START_UTC + std::chrono::seconds(second); };

    Random random(DOWNTOWN_SEED);
    std::string sentences;
    std::size_t busiest_second = 0;
    for (int s = 0; s < seconds; ++s) {
        Epoch epoch{at(s), fixes[s], altitude_decimetres(fixes[s]), {}};
        // GPS goes in before GLONASS. This sets the order of the GSA and GSV sentences and also
        // the order of draws from the shared generator, so swapping the two changes the signal
        // strengths.
        epoch.constellations.push_back({"GP", sky_at(DOWNTOWN_GPS, s, false, random)});
        epoch.constellations.push_back({"GL", sky_at(DOWNTOWN_GLONASS, s, false, random)});
        // "GN" names RMC, VTG, GGA and GSA; the GSV sentences take "GP" or "GL" from their
        // constellation.
        const std::string second = join(epoch_sentences("GN", epoch));
        busiest_second = std::max(busiest_second, second.size());
        sentences += second;
    }

    Header h;
    h.line("Trevanqo sample drive: drive-short-gn.nmea");
    h.line();
    h.line("Made by tools/generate (trevanqo-generate-samples) from a fixed route, sky and");
    h.line("random seed; running it again writes this file byte for byte. Not a recording.");
    h.line("Receiver: GPS + GLONASS, NMEA 0183, one fix a second, as most receivers sold");
    h.line("today: the combined fix comes with the GN talker (GNRMC, GNVTG, GNGGA, and");
    h.line("one GNGSA for each constellation), the satellites in view as GPGSV and GLGSV.");
    // The wording holds while the busiest second is above 480 bytes; check it after removing
    // satellites.
    h.line("The busiest second takes " + number(static_cast<long long>(busiest_second)) +
           " bytes, more than 4800 baud carries: such receivers send at 9600 baud.");
    h.line("The component decodes GNRMC only with Accept_Any_Talker set (--any-talker).");
    h.line();
    h.line("Route: downtown Raleigh, North Carolina, from " + position_text(DOWNTOWN_START) + ":");
    h.route(DOWNTOWN_ROUTE);
    h.line("Time: " + utc_text(at(0)) + " to " + utc_text(at(seconds - 1)) + " UTC, " + number(seconds) +
           " s, a fix every second.");
    h.line("No loss of fix, no silence, no line noise.");
    h.line();
    return h.take() + sentences;
}

std::vector<SampleFile> all_samples() {
    // The names are string literals, so the string_view in SampleFile stays valid after this
    // returns. Both files are held in memory whole.
    return {{"drive-raleigh.nmea", raleigh_drive()}, {"drive-short-gn.nmea", short_gn_drive()}};
}

}  // namespace trevanqo::generate
