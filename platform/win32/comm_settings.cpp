/*
 * Checks a settings text against what the Windows driver takes, and writes accepted settings into
 * a DCB. Parsing yields one of three outcomes: malformed, unsupported with a reason, or the
 * fields. Applying goes through a mode string that BuildCommDCBW reads, after which the flow
 * control and error handling flags are set directly. The DCB is only filled in here; the caller
 * passes it to the device.
 */
#include "platform/win32/comm_settings.h"

#include <string>

namespace trevanqo::platform::win32 {

namespace {

wchar_t parity_letter(Parity parity) {
    switch (parity) {
        case Parity::None: return L'N';
        case Parity::Even: return L'E';
        case Parity::Odd: return L'O';
        case Parity::Mark: return L'M';
        case Parity::Space: return L'S';
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return L'N';
}

const wchar_t* stop_text(StopBits stop) {
    switch (stop) {
        case StopBits::One: return L"1";
        case StopBits::OneAndHalf: return L"1.5";
        case StopBits::Two: return L"2";
    }
    return L"1";
}

}  // namespace

CommSettings parse_comm_settings(std::string_view text) {
    std::optional<SettingsFields> fields = parse_settings_fields(text);
    if (!fields) return MalformedSettings{};
    if (fields->baud == 0) return UnsupportedSettings{"0 baud: no line runs at that rate"};
    if (fields->data_bits == 5 && fields->stop_bits == StopBits::Two)
        return UnsupportedSettings{"5 data bits with 2 stop bits: the driver takes 1 or 1.5 with 5 data bits"};
    if (fields->data_bits != 5 && fields->stop_bits == StopBits::OneAndHalf)
        return UnsupportedSettings{"1.5 stop bits: the driver takes them with 5 data bits only"};
    return *fields;
}

std::wstring mode_text(const SettingsFields& settings) {
    // 4800 baud, no parity, 8 data bits and 1 stop bit give "baud=4800 parity=N data=8 stop=1".
    std::wstring text = L"baud=" + std::to_wstring(settings.baud);
    text += L" parity=";
    text += parity_letter(settings.parity);
    text += L" data=" + std::to_wstring(settings.data_bits);
    text += L" stop=";
    text += stop_text(settings.stop_bits);
    return text;
}

bool apply_comm_settings(DCB& control, const SettingsFields& settings) {
    control.DCBlength = sizeof control;
    if (!BuildCommDCBW(mode_text(settings).c_str(), &control)) return false;
    // These flags are set whatever the DCB held before. With XON/XOFF and null stripping off, each
    // byte value reaches the reader as data.
    control.fBinary = TRUE;
    control.fParity = FALSE;
    control.fOutxCtsFlow = FALSE;
    control.fOutxDsrFlow = FALSE;
    control.fDtrControl = DTR_CONTROL_ENABLE;
    control.fDsrSensitivity = FALSE;
    control.fOutX = FALSE;
    control.fInX = FALSE;
    control.fErrorChar = FALSE;
    control.fNull = FALSE;
    control.fRtsControl = RTS_CONTROL_ENABLE;
    // With this on, a line error would fail reads until ClearCommError was called, and the reader
    // thread takes a failed read for a lost device.
    control.fAbortOnError = FALSE;
    return true;
}

}  // namespace trevanqo::platform::win32
