// Line settings text on termios: "baud,parity,data,stop", as in "4800,N,8,1".
//
// The text's grammar is settings_text.h's. A text that breaks it is
// Malformed. A well-formed text asking for what termios cannot do (a baud
// rate it has no constant for, 1.5 stop bits) is Unsupported, and carries
// the reason.
#pragma once

#include <string_view>
#include <variant>

#include <termios.h>

#include "platform/settings_text.h"

namespace trevanqo::platform {

struct LineSettings {
    int baud = 4800;
    Parity parity = Parity::None;
    int data_bits = 8;  // 5..8
    int stop_bits = 1;  // 1 or 2

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

using ParsedSettings = std::variant<LineSettings, MalformedSettings, UnsupportedSettings>;

ParsedSettings parse_line_settings(std::string_view text);

// The termios speed constant of a baud rate, or B0 when termios has none.
speed_t termios_speed(int baud);

// Raw mode with `settings` applied to the character size, parity, stop
// bits and speed of `attributes`; the receiver on, modem lines ignored,
// reads returning as soon as one byte is waiting.
void apply_line_settings(termios& attributes, const LineSettings& settings);

// Whether the driver kept what apply_line_settings asked of it. A
// pseudo-terminal has no line: its driver always holds 8 data bits and no
// parity whatever it is asked, so for one those two are not compared.
bool line_settings_took(const termios& applied, const LineSettings& settings, bool pseudo_terminal);

}  // namespace trevanqo::platform
