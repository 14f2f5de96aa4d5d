#include "nmea/field_text.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <cstdint>

namespace trevanqo::nmea {

namespace {

// A word with the high bit of each byte of the eight at `p` that is a
// comma, and no other bit: exact for each byte, as no carry crosses from
// one byte into the next (the usual zero-byte trick's borrow does).
std::uint64_t comma_bytes(const char* p) {
    constexpr std::uint64_t LOW7 = 0x7f7f7f7f7f7f7f7fULL;
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const std::uint64_t x = word ^ 0x2c2c2c2c2c2c2c2cULL;  // a comma becomes zero
    // Bit 7 of (x & 0x7f) + 0x7f is set when the low seven bits are not
    // all zero; or'ed with x, a byte is zero only where x's byte was.
    return ~(((x & LOW7) + LOW7) | x | LOW7);
}

}  // namespace

SentenceFields::SentenceFields(std::string_view sentence) {
    if (!sentence.empty() && (sentence.front() == '$' || sentence.front() == '!')) sentence.remove_prefix(1);
    const std::size_t star = sentence.size() >= 3 ? sentence.size() - 3 : std::string_view::npos;
    if (star != std::string_view::npos && sentence[star] == '*') sentence = sentence.substr(0, star);
    const char* const begin = sentence.data();
    const char* const end = begin + sentence.size();
    const char* p = begin;
    while (p != end && *p != ',') ++p;
    address_ = std::string_view(begin, static_cast<std::size_t>(p - begin));
    if (p == end) return;
    ends_[0] = p++;
    std::size_t n = 0;
    // Eight characters at a time: a sentence has a comma every few
    // characters, and testing a word at once costs less than a branch for
    // each character.
    for (; end - p >= 8; p += 8) {
        for (std::uint64_t commas = comma_bytes(p); commas != 0; commas &= commas - 1) {
            ends_[++n] = p + std::countr_zero(commas) / 8;
            if (n == MAX) {
                count_ = n;
                return;
            }
        }
    }
    for (; p != end; ++p) {
        if (*p != ',') continue;
        ends_[++n] = p;
        if (n == MAX) {
            count_ = n;
            return;
        }
    }
    ends_[++n] = end;
    count_ = n;
}

namespace {

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

int two_digits(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

}  // namespace

std::optional<double> read_decimal(std::string_view text) {
    // from_chars takes no '+' and allows exponents and "inf": an NMEA
    // number is digits with at most one point, after an optional sign.
    std::string_view body = text;
    if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
    std::uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (char c : body) {
        if (c >= '0' && c <= '9') {
            mantissa = digits < 19 ? mantissa * 10 + static_cast<unsigned>(c - '0') : mantissa;
            ++digits;
            decimals += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    double value = 0;
    // Up to 15 digits the mantissa and the power of ten are exact doubles,
    // so one division gives the double nearest the text, as from_chars
    // does; longer numbers take from_chars.
    static constexpr double POWERS[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (digits <= 15) {
        value = static_cast<double>(mantissa) / POWERS[decimals];
    } else {
        const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
        if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    }
    return text.front() == '-' ? -value : value;
}

std::optional<double> read_time_of_day(std::string_view text) {
    if (text.size() < 6 || !all_digits(text.substr(0, 6))) return std::nullopt;
    const int hours = two_digits(text, 0), minutes = two_digits(text, 2), seconds = two_digits(text, 4);
    if (hours > 23 || minutes > 59 || seconds > 60) return std::nullopt;  // 60: a leap second
    double fraction = 0;
    if (text.size() > 6) {
        if (text[6] != '.' || !all_digits(text.substr(7))) return std::nullopt;
        fraction = *read_decimal(text.substr(6));
    }
    return hours * 3600.0 + minutes * 60.0 + seconds + fraction;
}

std::optional<CalendarDate> read_date(std::string_view text) {
    if (text.size() != 6 || !all_digits(text)) return std::nullopt;
    const int day = two_digits(text, 0), month = two_digits(text, 2), yy = two_digits(text, 4);
    if (day < 1 || day > 31 || month < 1 || month > 12) return std::nullopt;
    return CalendarDate{yy < 80 ? 2000 + yy : 1900 + yy, month, day};
}

std::optional<double> read_angle(std::string_view text, std::string_view hemisphere, char negative) {
    const std::size_t point = text.find('.');
    const std::size_t whole = point == std::string_view::npos ? text.size() : point;
    if (whole < 3 || !all_digits(text.substr(0, whole))) return std::nullopt;
    const std::optional<double> minutes = read_decimal(text.substr(whole - 2));
    if (!minutes || *minutes >= 60) return std::nullopt;
    int degrees = 0;
    std::from_chars(text.data(), text.data() + whole - 2, degrees);
    const double value = degrees + *minutes / 60.0;
    if (value > (negative == 'S' ? 90.0 : 180.0)) return std::nullopt;
    if (hemisphere.size() != 1) return std::nullopt;
    const char h = hemisphere.front();
    const char positive = negative == 'S' ? 'N' : 'E';
    if (h != negative && h != positive) return std::nullopt;
    return h == negative ? -value : value;
}

}  // namespace trevanqo::nmea
