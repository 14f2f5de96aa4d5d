/*
 * Turns a settings text into termios attributes and checks whether a device accepted them. Parsing
 * rejects what termios cannot express, so the later steps can rely on a rate from the table.
 * Applying edits only the structure passed in; the check runs the same function on a copy, so both
 * share one definition of the wanted bits.
 */
#include "platform/line_settings.h"

#include <string>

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

tcflag_t character_size(int data_bits) {
    switch (data_bits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

// CMSPAR turns the parity bit into a constant, and PARODD then selects its value: set for mark
// (1), clear for space (0).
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
    // B0 serves as "not in the table", which is unambiguous because no entry maps to it.
    return B0;
}

ParsedSettings parse_line_settings(std::string_view text) {
    std::optional<SettingsFields> fields = parse_settings_fields(text);
    if (!fields) return MalformedSettings{};
    // Checked before the rate, so a text with both problems reports the stop bits.
    if (fields->stop_bits == StopBits::OneAndHalf)
        return UnsupportedSettings{"1.5 stop bits: termios has only 1 or 2"};
    if (termios_speed(fields->baud) == B0)
        return UnsupportedSettings{std::to_string(fields->baud) + " baud: termios has no such rate"};
    return LineSettings{fields->baud, fields->parity, fields->data_bits,
                        fields->stop_bits == StopBits::Two ? 2 : 1};
}

void apply_line_settings(termios& attributes, const LineSettings& settings) {
    cfmakeraw(&attributes);
    // These bits are cleared first because the next lines only OR values in; an old CS8 would
    // otherwise swallow a requested CS7.
    attributes.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    attributes.c_cflag |= CREAD | CLOCAL | character_size(settings.data_bits) | parity_flags(settings.parity);
    if (settings.stop_bits == 2) attributes.c_cflag |= CSTOPB;
    // Parity errors are not reported in the data: the receiver reads text.
    attributes.c_iflag &= ~(INPCK | PARMRK | IXON | IXOFF | IXANY);
    // A blocking read waits for at least one byte, with no timeout.
    attributes.c_cc[VMIN] = 1;
    attributes.c_cc[VTIME] = 0;
    speed_t speed = termios_speed(settings.baud);
    cfsetispeed(&attributes, speed);
    cfsetospeed(&attributes, speed);
}

bool line_settings_took(const termios& applied, const LineSettings& settings, bool pseudo_terminal) {
    // Linux pseudo-terminals force eight data bits and no parity, so CSIZE and PARENB are left out
    // there: 7 data bits with even parity reads back as CS8 without PARENB and still passes.
    const tcflag_t FRAME_BITS = pseudo_terminal ? (PARODD | CMSPAR | CSTOPB) : (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    // Starting from the applied attributes leaves only the frame bits and speeds to compare.
    // tcsetattr can report success after making just some of the changes, so its result alone
    // would not show this.
    termios wanted = applied;
    apply_line_settings(wanted, settings);
    return (applied.c_cflag & FRAME_BITS) == (wanted.c_cflag & FRAME_BITS) &&
           cfgetispeed(&applied) == cfgetispeed(&wanted) &&
           cfgetospeed(&applied) == cfgetospeed(&wanted);
}

}  // namespace trevanqo::platform
