// Each decoder reads its fields through a FieldReader, which leaves a
// quantity empty for an empty field and keeps the first field whose text
// is not its form. A decoder goes on past a malformed field, so the
// result names the first one, and the update it filled is not used.
#include "nmea/sentence_decoders.h"

#include <cctype>

#include "nmea/satellite_ids.h"

namespace trevanqo::nmea::decoders {

namespace {

class FieldReader {
public:
    explicit FieldReader(const SentenceFields& f) : f_(f) {}

    std::string_view text(int i) const { return f_[static_cast<std::size_t>(i)]; }
    bool empty(int i) const { return text(i).empty(); }

    template <typename T, typename Read>
    void read(int i, std::string_view name, std::optional<T>& out, Read reader) {
        if (empty(i)) return;
        out = reader(text(i));
        if (!out) fail(i, name);
    }
    // The readers go in as lambdas, not function pointers, so that the
    // compiler can inline them into each decoder.
    void decimal(int i, std::string_view name, std::optional<double>& out) {
        read(i, name, out, [](std::string_view t) { return read_decimal(t); });
    }
    void integer(int i, std::string_view name, std::optional<int>& out) {
        read(i, name, out, [](std::string_view t) { return read_integer(t); });
    }
    void time(int i, std::optional<double>& out) {
        read(i, "time", out, [](std::string_view t) { return read_time_of_day(t); });
    }
    void date(int i, std::optional<CalendarDate>& out) {
        read(i, "date", out, [](std::string_view t) { return read_date(t); });
    }

    // An angle and its hemisphere letter: both or neither.
    void angle(int i, std::string_view name, char negative, std::optional<double>& out) {
        if (empty(i) && empty(i + 1)) return;
        out = read_angle(text(i), text(i + 1), negative);
        if (out) return;
        const bool hemisphere_ok = text(i + 1) == std::string_view(&negative, 1) ||
                                   text(i + 1) == (negative == 'S' ? "N" : "E");
        fail(hemisphere_ok && !empty(i) ? i : i + 1, name);
    }
    // One letter of `allowed`.
    void letter(int i, std::string_view name, std::string_view allowed, std::optional<char>& out) {
        if (empty(i)) return;
        if (text(i).size() == 1 && allowed.find(text(i).front()) != std::string_view::npos) out = text(i).front();
        else fail(i, name);
    }
    // A unit letter that must be `unit` when given.
    void unit(int i, std::string_view name, char unit) {
        if (!empty(i) && text(i) != std::string_view(&unit, 1)) fail(i, name);
    }
    void status(int i, std::optional<bool>& out) {
        std::optional<char> s;
        letter(i, "status", "AV", s);
        if (s) out = *s == 'A';
    }
    // An integer within [low, high].
    void bounded(int i, std::string_view name, int low, int high, std::optional<int>& out) {
        integer(i, name, out);
        if (out && (*out < low || *out > high)) {
            out.reset();
            fail(i, name);
        }
    }

    void fail(int i, std::string_view name) {
        if (result_.ok()) result_ = {DecodeFault::Malformed, i, name};
    }
    DecodeResult result() const { return result_; }

private:
    const SentenceFields& f_;
    DecodeResult result_;
};

constexpr std::string_view MODE_INDICATORS = "ADEFMNPRS";

}  // namespace

// $GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E,A,V*hh
// time, status, lat, N/S, lon, E/W, speed (kn), track, date, variation,
// E/W, mode indicator (2.3), navigational status (4.10)
DecodeResult rmc(const SentenceFields& f, SentenceUpdate& u) {
    FieldReader r(f);
    r.time(1, u.time_of_day);
    r.status(2, u.valid);
    r.angle(3, "latitude", 'S', u.latitude);
    r.angle(5, "longitude", 'W', u.longitude);
    r.decimal(7, "speed", u.speed_knots);
    r.decimal(8, "track", u.track);
    r.date(9, u.date);
    std::optional<double> variation;
    r.decimal(10, "magnetic variation", variation);
    if (variation) {
        std::optional<char> side;
        r.letter(11, "variation direction", "EW", side);
        u.magnetic_variation = side == 'W' ? -*variation : *variation;
    }
    r.letter(12, "mode indicator", MODE_INDICATORS, u.mode_indicator);
    r.letter(13, "navigational status", "SCUV", u.nav_status);
    return r.result();
}

// $GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76
// time, lat, N/S, lon, E/W, quality 0-8, satellites used, HDOP, altitude,
// M, geoid separation, M, DGPS age (s), DGPS station
DecodeResult gga(const SentenceFields& f, SentenceUpdate& u) {
    FieldReader r(f);
    r.time(1, u.time_of_day);
    r.angle(2, "latitude", 'S', u.latitude);
    r.angle(4, "longitude", 'W', u.longitude);
    r.bounded(6, "fix quality", 0, 8, u.quality);
    r.integer(7, "satellites used", u.satellites_used);
    r.decimal(8, "HDOP", u.hdop);
    r.decimal(9, "altitude", u.altitude_msl);
    r.unit(10, "altitude unit", 'M');
    r.decimal(11, "geoid separation", u.geoid_separation);
    r.unit(12, "separation unit", 'M');
    r.decimal(13, "DGPS age", u.dgps_age);
    r.integer(14, "DGPS station", u.dgps_station);
    return r.result();
}

// $GNGSA,A,3,80,71,73,79,69,,,,,,,,1.83,1.09,1.47,2*hh
// selection M/A, mode 1-3, 12 satellite numbers, PDOP, HDOP, VDOP,
// system ID (4.10)
DecodeResult gsa(const SentenceFields& f, SentenceUpdate& u) {
    FieldReader r(f);
    std::optional<char> selection;
    r.letter(1, "selection mode", "MA", selection);
    r.bounded(2, "fix mode", 1, 3, u.fix_mode);
    r.decimal(15, "PDOP", u.pdop);
    r.decimal(16, "HDOP", u.hdop);
    r.decimal(17, "VDOP", u.vdop);
    r.bounded(18, "system ID", 0, 15, u.system_id);
    for (int i = 3; i <= 14; ++i) {
        std::optional<int> number;
        r.integer(i, "satellite", number);
        if (!number) continue;
        if (const auto id = satellite_id(u.talker, u.system_id, *number)) u.used[static_cast<std::size_t>(u.used_count++)] = *id;
    }
    return r.result();
}

// $GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74
// messages, message number, satellites in view, then for each of up to
// four satellites: number, elevation, azimuth, SNR; signal ID (4.10)
DecodeResult gsv(const SentenceFields& f, SentenceUpdate& u) {
    FieldReader r(f);
    r.bounded(1, "message count", 1, 99, u.gsv_messages);
    r.bounded(2, "message number", 1, 99, u.gsv_message);
    r.integer(3, "satellites in view", u.satellites_in_view);
    const int after = static_cast<int>(f.count()) - 3;
    const int groups = after / 4 > 4 ? 4 : after / 4;
    if (after % 4 == 1) {
        // The signal ID is one hexadecimal digit.
        const std::string_view id = r.text(static_cast<int>(f.count()));
        if (id.size() == 1 && std::isxdigit(static_cast<unsigned char>(id.front())))
            u.signal_id = id.front() <= '9' ? id.front() - '0' : (id.front() | 0x20) - 'a' + 10;
        else if (!id.empty())
            r.fail(static_cast<int>(f.count()), "signal ID");
    }
    for (int g = 0; g < groups; ++g) {
        const int at = 4 + 4 * g;
        std::optional<int> number;
        SatelliteInView sat;
        r.integer(at, "satellite", number);
        r.bounded(at + 1, "elevation", -90, 90, sat.elevation);
        r.bounded(at + 2, "azimuth", 0, 359, sat.azimuth);
        r.bounded(at + 3, "SNR", 0, 99, sat.snr);
        if (!number) continue;
        const auto id = satellite_id(u.talker, std::nullopt, *number);
        if (!id) continue;  // a number no system uses: not a satellite to show
        sat.id = *id;
        u.in_view[static_cast<std::size_t>(u.in_view_count++)] = sat;
    }
    return r.result();
}

// $GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A*hh
// track true, T, track magnetic, M, speed (kn), N, speed (km/h), K, mode
DecodeResult vtg(const SentenceFields& f, SentenceUpdate& u) {
    FieldReader r(f);
    r.decimal(1, "track", u.track);
    r.unit(2, "track reference", 'T');
    std::optional<double> magnetic;
    r.decimal(3, "magnetic track", magnetic);
    r.unit(4, "magnetic reference", 'M');
    r.decimal(5, "speed", u.speed_knots);
    r.unit(6, "speed unit", 'N');
    std::optional<double> kmh;
    r.decimal(7, "speed (km/h)", kmh);
    r.unit(8, "speed unit", 'K');
    if (!u.speed_knots && kmh) u.speed_knots = *kmh / 1.852;
    r.letter(9, "mode indicator", MODE_INDICATORS, u.mode_indicator);
    return r.result();
}

// $GPGLL,4916.45,N,12311.12,W,225444,A,A*hh
// lat, N/S, lon, E/W, time, status, mode indicator (2.3)
DecodeResult gll(const SentenceFields& f, SentenceUpdate& u) {
    FieldReader r(f);
    r.angle(1, "latitude", 'S', u.latitude);
    r.angle(3, "longitude", 'W', u.longitude);
    r.time(5, u.time_of_day);
    r.status(6, u.valid);
    r.letter(7, "mode indicator", MODE_INDICATORS, u.mode_indicator);
    return r.result();
}

// $GPZDA,201530.00,04,07,2002,00,00*60
// time, day, month, year (four digits), zone hours, zone minutes
DecodeResult zda(const SentenceFields& f, SentenceUpdate& u) {
    FieldReader r(f);
    r.time(1, u.time_of_day);
    // A date only when all three parts are there; -1 for a part left empty.
    const auto part = [&r](int i, std::string_view name, int low, int high) {
        if (r.empty(i)) return -1;
        const std::optional<int> v = read_integer(r.text(i));
        if (v && *v >= low && *v <= high) return *v;
        r.fail(i, name);
        return -1;
    };
    const int day = part(2, "day", 1, 31), month = part(3, "month", 1, 12), year = part(4, "year", 1980, 9999);
    if (day > 0 && month > 0 && year > 0) u.date = CalendarDate{year, month, day};
    r.bounded(5, "zone hours", -13, 13, u.zone_hours);
    r.bounded(6, "zone minutes", 0, 59, u.zone_minutes);
    return r.result();
}

// $GPGST,172814.0,0.006,0.023,0.020,273.6,0.023,0.020,0.031*6A
// time, range RMS, semi-major and semi-minor axis (1 sigma, m),
// orientation, latitude, longitude and altitude error (1 sigma, m)
DecodeResult gst(const SentenceFields& f, SentenceUpdate& u) {
    FieldReader r(f);
    r.time(1, u.time_of_day);
    r.decimal(2, "range RMS", u.range_rms);
    r.decimal(3, "semi-major axis", u.major_axis);
    r.decimal(4, "semi-minor axis", u.minor_axis);
    r.decimal(5, "orientation", u.orientation);
    r.decimal(6, "latitude error", u.latitude_error);
    r.decimal(7, "longitude error", u.longitude_error);
    r.decimal(8, "altitude error", u.altitude_error);
    return r.result();
}

}  // namespace trevanqo::nmea::decoders
