/*
 * Builds the error objects for failed system calls on a serial port. A system code takes two paths
 * that meet in the finished error: one sorts it into a result number, the other turns it into
 * readable text. The system's code is passed in rather than fetched here, so a caller must save it
 * before another call replaces it.
 */
#include "platform/win32/comm_errors.h"

#include "platform/serial_errors.h"
// After the object layer's headers: see comm_errors.h.
#include "platform/win32/module.h"

namespace trevanqo::platform::win32 {

using automation::Error;
using automation::HRESULT;

namespace {

bool names_no_port(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST: case ERROR_INVALID_NAME:
            return true;
        default:
            return false;
    }
}

bool names_busy_port(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_BUSY;
}

HRESULT number_for(std::string_view action, DWORD code) {
    // The kind of code outranks the action: a busy port gets the same number under "open" and
    // "configure". The action decides only for codes in neither group.
    if (names_no_port(code)) return automation::E_INVALID_PORT_NUMBER;
    if (names_busy_port(code)) return automation::E_PORT_ALREADY_OPEN;
    return action == "configure" ? E_COULD_NOT_SET_COMM_STATE : E_HARDWARE_NOT_AVAILABLE;
}

Error library_error(HRESULT number, std::string description) {
    return Error(number, std::string(automation::LIBRARY_SOURCE), std::move(description));
}

}  // namespace

std::string system_message(unsigned long code) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, so its address is passed through a cast and LocalFree must
    // release it. No arguments are supplied, so inserts such as %1 have to stay as plain text.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // A code without a system text leaves the buffer null and the length 0; the text is then empty
    // and the bare number is reported instead.
    std::wstring text(buffer != nullptr ? buffer : L"", length);
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    if (text.empty()) return "system error " + std::to_string(code);
    return narrow(text);
}

Error comm_failure(std::string_view action, const std::string& device, unsigned long code) {
    // Whatever word the system chose for a held port, say what it means.
    DWORD shown = names_busy_port(code) ? ERROR_BUSY : code;
    return library_error(number_for(action, code),
                         "cannot " + std::string(action) + " " + device + ": " + system_message(shown));
}

Error not_a_serial_port(const std::string& device, unsigned long code) {
    return library_error(automation::E_INVALID_PORT_NUMBER,
                         "cannot open " + device + ": not a serial port (" + system_message(code) + ")");
}

}  // namespace trevanqo::platform::win32
