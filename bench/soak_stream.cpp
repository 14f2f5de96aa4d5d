/*
 * Builds the pool of lines from which the soak draws its stream: good RMC sentences, other
 * sentence types, broken sentences and noise. Each line is stored with the event it owes, decided
 * while its bytes are made, so the checker need not parse anything. A single seeded generator
 * drives every choice, so one more or one fewer draw changes all the lines after it.
 */
#include "soak_stream.h"

#include <charconv>
#include <string_view>

#include "nmea_text.h"

namespace trevanqo::soak {

namespace {

using robustness::line;
using robustness::with_checksum;
using robustness::without_checksum;

constexpr std::size_t POOL_SIZE = 4096;
constexpr std::size_t OVERLONG = 5000;  // past the framer's 4096

// `value` in decimal, zero-padded to `width` digits.
std::string digits(unsigned value, int width) {
    char buffer[16];
    std::string text(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    // The test also keeps the unsigned count from wrapping when the text is longer than the width;
    // such a value stays whole. 7 at width 3 gives "007".
    if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
    return text;
}

class Builder {
public:
    explicit Builder(std::uint32_t seed) : random_(seed) {}

    unsigned below(unsigned n) { return random_() % n; }

    struct Rmc {
        std::string time, status, latitude, north_south, longitude, east_west, speed, track, date;
    };

    // Every field stays in range: latitude ends at 89 degrees 59.9999 minutes, and days stop at 28
    // so that the date exists in any month.
    Rmc good_rmc() {
        Rmc rmc;
        rmc.time = digits(below(24), 2) + digits(below(60), 2) + digits(below(60), 2) + "." + digits(below(100), 2);
        rmc.status = 'A';
        rmc.latitude = digits(below(90), 2) + digits(below(60), 2) + "." + digits(below(10000), 4);
        rmc.north_south = below(2) ? 'N' : 'S';
        rmc.longitude = digits(below(180), 3) + digits(below(60), 2) + "." + digits(below(10000), 4);
        rmc.east_west = below(2) ? 'E' : 'W';
        rmc.speed = digits(below(1000), 3) + "." + digits(below(10), 1);
        rmc.track = digits(below(360), 3) + "." + digits(below(10), 1);
        rmc.date = digits(1 + below(28), 2) + digits(1 + below(12), 2) + digits(below(100), 2);
        return rmc;
    }

    static std::string body(const Rmc& r) {
        return "GPRMC," + r.time + "," + r.status + "," + r.latitude + "," + r.north_south + "," + r.longitude +
               "," + r.east_west + "," + r.speed + "," + r.track + "," + r.date + ",003.1,W";
    }

    // Any bytes but "$", and never a CR LF.
    std::string noise(std::size_t length) {
        std::string text(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            char c = static_cast<char>(below(256));
            // A CR LF inside would split the noise into two lines, and a "$" could start a
            // sentence. The look back reads the byte as stored, after any replacement.
            if (c == '$' || (c == '\n' && i > 0 && text[i - 1] == '\r')) c = '~';
            text[i] = c;
        }
        return text;
    }

    // The checker compares speeds with !=, so the expected value is parsed from the very digits
    // sent: "007.5" gives 7.5f.
    static float single(std::string_view text) {
        float value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }

    PoolLine locked(const Rmc& rmc, std::string bytes) {
        return {std::move(bytes), Owed::NewReading, single(rmc.speed)};
    }

    // The bounds are cumulative percentages: a pick of 65 passes 58 and 63 and gives a good
    // sentence behind noise. In all, 67 in 100 picks owe NewReading, 5 Unlocked and 28 nothing.
    PoolLine make() {
        const unsigned pick = below(100);
        Rmc rmc = good_rmc();
        if (pick < 58) return locked(rmc, line(with_checksum(body(rmc))));
        if (pick < 63) return locked(rmc, line(without_checksum(body(rmc))));
        if (pick < 67) return locked(rmc, noise(1 + below(40)) + line(with_checksum(body(rmc))));
        if (pick < 72) {
            rmc.status = 'V';
            return {line(with_checksum(body(rmc))), Owed::Unlocked};
        }
        if (pick < 80)
            return {line(with_checksum("GPGGA," + rmc.time + "," + rmc.latitude + "," + rmc.north_south + "," +
                                       rmc.longitude + "," + rmc.east_west + ",1,08,0.9,545.4,M,46.9,M,,"))};
        if (pick < 84) return {line(with_checksum("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00"))};
        if (pick < 89) {
            std::string sentence = with_checksum(body(rmc));
            // The last digit must really change: a final 0 becomes 1, anything else 0, so "4B"
            // turns into "40".
            sentence[sentence.size() - 1] = sentence.back() == '0' ? '1' : '0';  // a wrong checksum
            return {line(sentence)};
        }
        // The checksum is computed after the damage, so it matches and the decoder itself has to
        // refuse the field.
        if (pick < 93) {
            switch (below(4)) {
                case 0: rmc.date.replace(2, 2, "13"); break;  // month 13
                case 1: rmc.track.clear(); break;             // an empty track
                case 2: rmc.latitude += "x"; break;           // no number
                default: rmc.time = "1234"; break;            // too short
            }
            return {line(with_checksum(body(rmc)))};
        }
        if (pick < 97) return {noise(1 + below(200)) + "\r\n"};
        return {std::string("\r\n")};
    }

private:
    std::minstd_rand random_;
};

}  // namespace

Pool::Pool(std::uint32_t seed) {
    Builder builder(seed);
    lines_.reserve(POOL_SIZE);
    // Two lines over the bound, each ending in a good sentence that goes with it.
    for (int i = 0; i < 2; ++i) {
        // The noise holds no CR LF, so the sentence belongs to the same overlong line and owes no
        // event.
        const std::string sentence = line(with_checksum(Builder::body(builder.good_rmc())));
        lines_.push_back({builder.noise(OVERLONG) + sentence});
    }
    while (lines_.size() < POOL_SIZE) lines_.push_back(builder.make());
}

}  // namespace trevanqo::soak
