// The grammar of a line settings text, "baud,parity,data,stop" as in
// "4800,N,8,1", shared by every platform's serial control.
//
// The grammar is strict. The baud rate is decimal digits with no leading
// zero; parity is one letter N, E, O, M (mark) or S (space), in either
// case; data bits are 5 to 8; stop bits are 1, 1.5 or 2. Nothing else is
// allowed: no blanks, no signs, no fifth field. A text that breaks it is
// malformed on every platform; what a well-formed text may ask for (which
// rates, whether 1.5 stop bits) is each platform's own limit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trevanqo::platform {

enum class Parity { None, Even, Odd, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

struct SettingsFields {
    int baud = 4800;
    Parity parity = Parity::None;
    int data_bits = 8;  // 5..8
    StopBits stop_bits = StopBits::One;

    friend bool operator==(const SettingsFields&, const SettingsFields&) = default;
};

// The two kinds of refusal a platform's parser gives: a text that breaks
// the grammar, and a well-formed text asking for what the platform cannot
// do, with the reason, so that a tool can tell a typo from a limit of the
// driver.
struct MalformedSettings {};
struct UnsupportedSettings {
    std::string reason;  // "1.5 stop bits: termios has only 1 or 2"
};

// The fields of a text that keeps the grammar; nothing when it breaks it.
std::optional<SettingsFields> parse_settings_fields(std::string_view text);

}  // namespace trevanqo::platform
