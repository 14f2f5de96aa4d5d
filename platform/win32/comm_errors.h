// The errors of the serial control on Windows: the caller errors are
// serial_errors.h's, with the same numbers as on Linux; the system's
// failures carry the system's own text and are numbered by kind:
//   8002 no such port, or a device that is no serial port
//        (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_BAD_UNIT,
//        ERROR_DEV_NOT_EXIST, ERROR_INVALID_NAME, and a device whose line
//        cannot be read);
//   8005 the port is held by another program: Windows opens a port for
//        one handle only and refuses the next with ERROR_ACCESS_DENIED
//        (also ERROR_SHARING_VIOLATION, ERROR_BUSY), shown as "The
//        requested resource is in use.";
//   8015 the driver refused the line settings;
//   8010 any other failure.
// The object layer's result codes share names with <windows.h> macros,
// so this header takes the system's codes as `unsigned long` (a DWORD)
// and does not include it; a file that needs both includes the object
// layer's headers first.
#pragma once

#include <string>
#include <string_view>

#include "automation/error.h"

namespace trevanqo::platform::win32 {

// The system's text for an error code, without its line end.
std::string system_message(unsigned long code);

// "cannot <action> <device>: <system text>", numbered by kind; the
// action "configure" makes an otherwise unknown failure 8015.
automation::Error comm_failure(std::string_view action, const std::string& device, unsigned long code);
// The device opened, but its line cannot be read: no serial port (8002).
automation::Error not_a_serial_port(const std::string& device, unsigned long code);

}  // namespace trevanqo::platform::win32
