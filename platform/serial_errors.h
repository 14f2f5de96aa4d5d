// The errors the serial control raises, in three kinds.
//
// Caller errors: a property write the control refuses, with the runtime's
// usual numbers and texts. 380 "Invalid property value" for a settings
// text (its description names the reason when the text is well formed but
// asks for what termios cannot do); 8002 "Invalid port number" for a
// number outside 1..255; 8005 "Port already open" for a change of port
// number, or a second open, while the port is open.
//
// OS failures: the system's reason with the device path, as in
// "cannot open /dev/ttyUSB0: Device or resource busy". The number tells
// the kind of failure, the way the original control numbered them:
//   8002 the device does not exist or is no terminal (ENOENT, ENODEV,
//        ENXIO, ENOTDIR, ENOTTY);
//   8005 the device is held by another program (EBUSY, or the exclusive
//        lock refused: EWOULDBLOCK, reported as "Device or resource busy");
//     70 no permission for the device (EACCES, EPERM), "Permission denied";
//   8015 the driver refused the line settings ("Could not set comm state");
//   8010 any other failure ("The hardware is not available").
#pragma once

#include <string>
#include <string_view>

#include "automation/error.h"

namespace trevanqo::platform {

inline constexpr automation::HRESULT E_PERMISSION_DENIED = automation::runtime_error(70);
inline constexpr automation::HRESULT E_HARDWARE_NOT_AVAILABLE = automation::runtime_error(8010);
inline constexpr automation::HRESULT E_COULD_NOT_SET_COMM_STATE = automation::runtime_error(8015);

automation::Error invalid_port_number();
automation::Error port_already_open();
automation::Error invalid_settings();
automation::Error unsupported_settings(std::string_view reason);

// "cannot <action> <device>: <strerror(error_number)>", numbered by kind.
automation::Error os_failure(std::string_view action, const std::string& device, int error_number);
// The driver accepted tcsetattr but kept other line settings (8015).
automation::Error settings_not_taken(const std::string& device);

}  // namespace trevanqo::platform
