#include "platform/line_settings.h"

#include <array>
#include <charconv>
#include <utility>

namespace trevanqo::platform {

namespace {

struct SpeedEntry {
    int baud;
    speed_t speed;
};

// Every rate Linux termios has a constant for.
constexpr SpeedEntry SPEEDS[] = {
    {50, B50},         {75, B75},           {110, B110},         {134, B134},
    {150, B150},       {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},     {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Splits at commas into exactly `N` fields, or fails.
template <std::size_t N>
bool split_fields(std::string_view text, std::array<std::string_view, N>& fields) {
    for (std::size_t i = 0; i < N; ++i) {
        std::size_t comma = text.find(',');
        bool last = i + 1 == N;
        if (last != (comma == std::string_view::npos)) return false;
        fields[i] = text.substr(0, comma);
        if (!last) text.remove_prefix(comma + 1);
    }
    return true;
}

bool parse_decimal(std::string_view field, int& value) {
    if (field.empty() || field.size() > 9 || (field.size() > 1 && field[0] == '0')) return false;
    for (char c : field)
        if (c < '0' || c > '9') return false;
    std::from_chars(field.data(), field.data() + field.size(), value);
    return true;
}

bool parse_parity(std::string_view field, Parity& parity) {
    if (field.size() != 1) return false;
    switch (field[0]) {
        case 'N': case 'n': parity = Parity::None; return true;
        case 'E': case 'e': parity = Parity::Even; return true;
        case 'O': case 'o': parity = Parity::Odd; return true;
        case 'M': case 'm': parity = Parity::Mark; return true;
        case 'S': case 's': parity = Parity::Space; return true;
        default: return false;
    }
}

tcflag_t character_size(int data_bits) {
    switch (data_bits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

tcflag_t parity_flags(Parity parity) {
    switch (parity) {
        case Parity::None: return 0;
        case Parity::Even: return PARENB;
        case Parity::Odd: return PARENB | PARODD;
        case Parity::Mark: return PARENB | CMSPAR | PARODD;
        case Parity::Space: return PARENB | CMSPAR;
    }
    return 0;
}

}  // namespace

speed_t termios_speed(int baud) {
    for (const SpeedEntry& entry : SPEEDS)
        if (entry.baud == baud) return entry.speed;
    return B0;
}

ParsedSettings parse_line_settings(std::string_view text) {
    std::array<std::string_view, 4> fields;
    if (!split_fields(text, fields)) return MalformedSettings{};

    LineSettings settings;
    if (!parse_decimal(fields[0], settings.baud)) return MalformedSettings{};
    if (!parse_parity(fields[1], settings.parity)) return MalformedSettings{};
    if (fields[2].size() != 1 || fields[2][0] < '5' || fields[2][0] > '8') return MalformedSettings{};
    settings.data_bits = fields[2][0] - '0';

    std::string_view stop = fields[3];
    if (stop == "1") {
        settings.stop_bits = 1;
    } else if (stop == "2") {
        settings.stop_bits = 2;
    } else if (stop == "1.5") {
        return UnsupportedSettings{"1.5 stop bits: termios has only 1 or 2"};
    } else {
        return MalformedSettings{};
    }

    if (termios_speed(settings.baud) == B0)
        return UnsupportedSettings{std::string(fields[0]) + " baud: termios has no such rate"};
    return settings;
}

void apply_line_settings(termios& attributes, const LineSettings& settings) {
    cfmakeraw(&attributes);
    attributes.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    attributes.c_cflag |= CREAD | CLOCAL | character_size(settings.data_bits) | parity_flags(settings.parity);
    if (settings.stop_bits == 2) attributes.c_cflag |= CSTOPB;
    // Parity errors are not reported in the data: the receiver reads text.
    attributes.c_iflag &= ~(INPCK | PARMRK | IXON | IXOFF | IXANY);
    attributes.c_cc[VMIN] = 1;
    attributes.c_cc[VTIME] = 0;
    speed_t speed = termios_speed(settings.baud);
    cfsetispeed(&attributes, speed);
    cfsetospeed(&attributes, speed);
}

bool line_settings_took(const termios& applied, const LineSettings& settings, bool pseudo_terminal) {
    const tcflag_t FRAME_BITS = pseudo_terminal ? (PARODD | CMSPAR | CSTOPB) : (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    termios wanted = applied;
    apply_line_settings(wanted, settings);
    return (applied.c_cflag & FRAME_BITS) == (wanted.c_cflag & FRAME_BITS) &&
           cfgetispeed(&applied) == cfgetispeed(&wanted) &&
           cfgetospeed(&applied) == cfgetospeed(&wanted);
}

}  // namespace trevanqo::platform
