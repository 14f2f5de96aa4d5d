/*
 * Works out how long to wait before writing each recorded line. ReplayPacer keeps a clock in
 * replay seconds: next() gives a line its write time, taken from its RMC stamp or else from the
 * moment the bytes before it have left the wire, and returns the distance from the previous write.
 * Because a call moves that clock on, lines must be passed once and in file order. The parsing
 * helpers return an empty optional for text they cannot read, and next() then leaves such a line
 * to the line rate.
 */
#include "tools/replay_pacing.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "receiver/nmea_checksum.h"

namespace trevanqo::tools {

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;
constexpr double LONGEST_SILENCE_S = 3600.0;  // beyond it, two recordings were joined
constexpr double SILENCE_S = 10.0;            // longer steps are replayed at their real length
constexpr double JOIN_STEP_S = 1.0;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// The caller must have checked that both characters exist and are digits.
int two_digits(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

std::string_view without_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// "hhmmss" or "hhmmss.f..." in range, as seconds since midnight.
std::optional<double> time_of_day(std::string_view field) {
    if (field.size() < 6) return std::nullopt;
    for (std::size_t i = 0; i < 6; ++i)
        if (!is_digit(field[i])) return std::nullopt;
    const int h = two_digits(field, 0), m = two_digits(field, 2), s = two_digits(field, 4);
    if (h > 23 || m > 59 || s > 59) return std::nullopt;
    double fraction = 0.0;
    if (field.size() > 6) {
        if (field[6] != '.' || field.size() == 7) return std::nullopt;
        // Each digit weighs a tenth of the one before it: ".25" adds 0.2 and then 0.05.
        double scale = 0.1;
        for (char c : field.substr(7)) {
            if (!is_digit(c)) return std::nullopt;
            fraction += (c - '0') * scale;
            scale /= 10.0;
        }
    }
    return h * 3600.0 + m * 60.0 + s + fraction;
}

// Seconds of file time from one RMC time stamp to the next.
double file_step(double from, double to) {
    // A step back of 5 s becomes 86395 s here, which is beyond the longest silence and so ends as
    // a join of 1 s.
    double step = to - from;
    if (step < 0.0) step += SECONDS_PER_DAY;  // past midnight
    return step > LONGEST_SILENCE_S ? JOIN_STEP_S : step;
}

long long nanoseconds(double seconds) { return std::llround(seconds * 1e9); }

}  // namespace

std::optional<double> line_rate_bytes_per_second(std::string_view settings) {
    std::string_view parts[4];
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = settings.find(',');
        // Exactly three commas are needed: the first three parts must each be followed by one, the
        // last must not.
        if ((i < 3) != (comma != std::string_view::npos)) return std::nullopt;
        parts[i] = settings.substr(0, comma);
        settings.remove_prefix(comma == std::string_view::npos ? settings.size() : comma + 1);
    }
    const auto whole = [](std::string_view text, auto& value) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first character it cannot use, so the end is compared as well:
        // "4800x" is refused.
        return ec == std::errc{} && end == text.data() + text.size();
    };
    long baud = 0;
    int data_bits = 0;
    double stop_bits = 0.0;
    if (!whole(parts[0], baud) || baud <= 0) return std::nullopt;
    if (parts[1].size() != 1 || std::string_view("NEOMSneoms").find(parts[1][0]) == std::string_view::npos)
        return std::nullopt;
    if (!whole(parts[2], data_bits) || data_bits < 4 || data_bits > 8) return std::nullopt;
    if (!whole(parts[3], stop_bits) || (stop_bits != 1.0 && stop_bits != 1.5 && stop_bits != 2.0))
        return std::nullopt;
    const double parity_bits = (parts[1][0] == 'N' || parts[1][0] == 'n') ? 0.0 : 1.0;
    // "9600,E,7,1" takes 1 + 7 + 1 + 1 = 10 bits a character and so gives 960.
    return baud / (1.0 + data_bits + parity_bits + stop_bits);
}

std::vector<std::string_view> split_lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    // The pieces are views into the caller's bytes, which must outlive them.
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::size_t length = lf == std::string_view::npos ? bytes.size() : lf + 1;
        lines.push_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return lines;
}

std::optional<double> rmc_time_of_day(std::string_view line) {
    const std::size_t dollar = line.find('$');
    if (dollar == std::string_view::npos) return std::nullopt;
    const std::string_view sentence = without_line_end(line.substr(dollar));
    // The size is tested first because the indexing relies on it; "$GPRMC," is just 7 characters
    // long.
    if (sentence.size() < 7 || !is_upper(sentence[1]) || !is_upper(sentence[2]) ||
        sentence.substr(3, 4) != "RMC,")
        return std::nullopt;
    if (receiver::check_sentence(sentence) == receiver::Checksum::Invalid) return std::nullopt;
    std::string_view field = sentence.substr(7);
    field = field.substr(0, field.find_first_of(",*"));
    return time_of_day(field);
}

// A NaN fails these comparisons and so takes the fallback value.
ReplayPacer::ReplayPacer(const PacingOptions& options)
    : speed_(std::isfinite(options.speed) && options.speed > 0.0 ? options.speed : 1.0),
      max_gap_s_(options.max_gap_s >= 0.0 ? options.max_gap_s : HUGE_VAL),
      bytes_per_second_(std::isfinite(options.bytes_per_second) && options.bytes_per_second > 0.0
                            ? options.bytes_per_second
                            : 480.0) {}

std::chrono::nanoseconds ReplayPacer::next(std::string_view line) {
    // A "#" line with a "$" in it is data all the same: the framing takes it from the "$".
    const bool comment = line.starts_with('#') && line.find('$') == std::string_view::npos;
    double write = comment ? previous_write_ : wire_free_;
    if (const std::optional<double> stamp = rmc_time_of_day(line)) {
        const double step = stamped_ ? file_step(last_stamp_, *stamp) : 0.0;
        if (stamped_) {
            // At speed 10 a step of 5 s takes 0.5 s, while one of 60 s keeps its 60 s, or 20 s
            // with a max gap of 20.
            const double replayed = step > SILENCE_S ? std::min(step, max_gap_s_) : step / speed_;
            // A burst longer than its second delays the next RMC: 600 bytes at 480 a second hold
            // the wire for 1.25 s. The late time is then stored as the new base, so later steps
            // keep their length and the lag is not made up.
            write = std::max(wire_free_, last_stamp_written_ + replayed);
        }
        // A second RMC of the same second joins its burst; the next
        // second counts from the first.
        if (!stamped_ || step > 0.0) {
            stamped_ = true;
            last_stamp_ = *stamp;
            last_stamp_written_ = write;
        }
    }
    // Both times are rounded before they are subtracted, so the delays add up to the rounded write
    // time and rounding errors do not build up over a long log.
    const std::chrono::nanoseconds delay(nanoseconds(write) - nanoseconds(previous_write_));
    previous_write_ = write;
    if (!comment) wire_free_ = write + static_cast<double>(line.size()) / bytes_per_second_ / speed_;
    return delay;
}

std::vector<std::chrono::nanoseconds> replay_delays(std::span<const std::string_view> lines,
                                                    const PacingOptions& options) {
    ReplayPacer pacer(options);
    std::vector<std::chrono::nanoseconds> delays;
    delays.reserve(lines.size());
    for (std::string_view line : lines) delays.push_back(pacer.next(line));
    return delays;
}

}  // namespace trevanqo::tools
