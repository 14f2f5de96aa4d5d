// Fuzz target: the line-settings parser and the serial control's Settings.
//
// Input layout: settings texts separated by LF, written in turn to one
// fresh termios serial control (closed, so no device is touched) and
// parsed on their own.
//
// What must hold: the parser agrees with the strict format (checked
// against a reading of it written here): a text that breaks the format is
// Malformed; a well-formed one asking for 1.5 stop bits or a rate termios
// has no constant for is Unsupported with a reason; any other is accepted.
// An accepted text round-trips: written back in its canonical form it is
// the text itself (parity in upper case) and parses to the same settings,
// and the termios attributes made from it hold them. The control takes an
// accepted text as it is, and refuses every other with error 380 and its
// text, keeping the previous value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/invariant.h"
#include "automation/error.h"
#include "platform/line_settings.h"
#include "platform/serial_port.h"

const char* const trevanqo::fuzzing::target_name = "settings";

namespace {

using namespace trevanqo;
using namespace trevanqo::platform;

using fuzzing::check;
using fuzzing::fail;

enum class Verdict { Accepted, Malformed, Unsupported };

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

// The format: four fields; baud 1-9 digits without a leading zero; one
// parity letter of NEOMS in either case; data bits 5-8; stop bits 1, 1.5
// or 2. Well-formed but unsupported: 1.5 stop bits, a rate without a
// termios constant.
Verdict verdict_of(std::string_view text) {
    std::array<std::string_view, 4> f;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(',');
        if ((i == 3) != (comma == std::string_view::npos)) return Verdict::Malformed;
        f[i] = text.substr(0, comma);
        if (i < 3) text.remove_prefix(comma + 1);
    }
    const bool baud_ok = all_digits(f[0]) && f[0].size() <= 9 && (f[0].size() == 1 || f[0][0] != '0');
    const bool parity_ok = f[1].size() == 1 && std::string_view("NEOMSneoms").find(f[1][0]) != std::string_view::npos;
    const bool data_ok = f[2].size() == 1 && f[2][0] >= '5' && f[2][0] <= '8';
    const bool stop_ok = f[3] == "1" || f[3] == "2" || f[3] == "1.5";
    if (!baud_ok || !parity_ok || !data_ok || !stop_ok) return Verdict::Malformed;
    if (f[3] == "1.5") return Verdict::Unsupported;
    if (termios_speed(std::stoi(std::string(f[0]))) == B0) return Verdict::Unsupported;
    return Verdict::Accepted;
}

std::string canonical_text(const LineSettings& s) {
    static constexpr char LETTERS[] = {'N', 'E', 'O', 'M', 'S'};
    return std::to_string(s.baud) + ',' + LETTERS[static_cast<int>(s.parity)] + ',' + std::to_string(s.data_bits) +
           ',' + std::to_string(s.stop_bits);
}

std::string with_parity_upper(std::string text) {
    const std::size_t comma = text.find(',');
    if (comma + 1 < text.size() && text[comma + 1] >= 'a' && text[comma + 1] <= 'z') text[comma + 1] -= 'a' - 'A';
    return text;
}

void check_accepted(const std::string& text, const LineSettings& settings) {
    check(settings.data_bits >= 5 && settings.data_bits <= 8, "data bits out of 5-8");
    check(settings.stop_bits == 1 || settings.stop_bits == 2, "stop bits other than 1 or 2");
    check(termios_speed(settings.baud) != B0, "accepted a rate termios lacks");
    const std::string canonical = canonical_text(settings);
    check(canonical == with_parity_upper(text), "an accepted text does not round-trip");
    const ParsedSettings again = parse_line_settings(canonical);
    check(std::holds_alternative<LineSettings>(again) && std::get<LineSettings>(again) == settings,
          "the canonical text parses otherwise");

    termios attributes{};
    apply_line_settings(attributes, settings);
    check(cfgetispeed(&attributes) == termios_speed(settings.baud) &&
              cfgetospeed(&attributes) == termios_speed(settings.baud),
          "the termios speed is not the rate's");
    check(line_settings_took(attributes, settings, false) && line_settings_took(attributes, settings, true),
          "the termios attributes do not hold the settings");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    TermiosSerialControl control;
    std::string current = control.Settings();

    for (;;) {
        const std::size_t lf = input.find('\n');
        const std::string text(input.substr(0, lf));

        const ParsedSettings parsed = parse_line_settings(text);
        const Verdict verdict = verdict_of(text);
        switch (verdict) {
            case Verdict::Accepted:
                check(std::holds_alternative<LineSettings>(parsed), "refused a text of the format");
                check_accepted(text, std::get<LineSettings>(parsed));
                break;
            case Verdict::Malformed:
                check(std::holds_alternative<MalformedSettings>(parsed), "a malformed text not refused as malformed");
                break;
            case Verdict::Unsupported:
                check(std::holds_alternative<UnsupportedSettings>(parsed) &&
                          !std::get<UnsupportedSettings>(parsed).reason.empty(),
                      "a well-formed text termios cannot do not refused with its reason");
                break;
        }

        try {
            control.Settings(text);
            check(verdict == Verdict::Accepted, "the control took a refused text");
            current = text;
        } catch (const automation::Error& e) {
            check(verdict != Verdict::Accepted, "the control refused an accepted text");
            check(e.number() == automation::E_INVALID_PROPERTY_VALUE && !e.description().empty(),
                  "the control refused a text without error 380 and its text");
        }
        check(control.Settings() == current, "the control's settings are not the last accepted text");
        check(!control.PortOpen(), "writing settings opened the port");

        if (lf == std::string_view::npos) break;
        input.remove_prefix(lf + 1);
    }
    return 0;
}
