// Line settings text on the Windows communications API.
//
// The grammar is settings_text.h's; a text that breaks it is Malformed.
// Of the well-formed texts the device control block refuses two pairings
// (5 data bits with 2 stop bits, 1.5 stop bits with 6 to 8 data bits) and
// a rate of 0: those are Unsupported, with the reason. Any other rate is
// the driver's to take or refuse when the port is configured.
#pragma once

#include <string_view>
#include <variant>

#include <windows.h>

#include "platform/settings_text.h"

namespace trevanqo::platform::win32 {

using CommSettings = std::variant<SettingsFields, MalformedSettings, UnsupportedSettings>;

CommSettings parse_comm_settings(std::string_view text);

// The settings in the mode syntax that BuildCommDCB reads:
// "baud=4800 parity=N data=8 stop=1".
std::wstring mode_text(const SettingsFields& settings);

// `control` (as GetCommState gave it) with the settings applied by
// BuildCommDCB, and the rest of the line as the receiver wants it: binary,
// no flow control of either kind, DTR and RTS raised for receivers powered
// from them, parity errors neither checked nor replaced in the data (the
// receiver reads text). False when BuildCommDCB refused the mode text.
bool apply_comm_settings(DCB& control, const SettingsFields& settings);

}  // namespace trevanqo::platform::win32
