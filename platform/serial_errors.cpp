/*
 * Builds the serial control's errors and returns them, leaving the throw to the caller. Refusals
 * with a standard text come from Error::runtime; the others carry a text of their own under the
 * library's source name. For a system failure, errno decides both number and wording.
 */
#include "platform/serial_errors.h"

#include <cerrno>
#include <cstring>

namespace trevanqo::platform {

using automation::Error;
using automation::HRESULT;

namespace {

Error library_error(HRESULT number, std::string description) {
    return Error(number, std::string(automation::LIBRARY_SOURCE), std::move(description));
}

HRESULT number_for(std::string_view action, int error_number) {
    switch (error_number) {
        case ENOENT: case ENODEV: case ENXIO: case ENOTDIR: case ENOTTY:
            return automation::E_INVALID_PORT_NUMBER;
        // Linux gives EAGAIN the same value as EWOULDBLOCK, so it lands here too, and a separate
        // case for it would not compile.
        case EBUSY: case EWOULDBLOCK:
            return automation::E_PORT_ALREADY_OPEN;
        case EACCES: case EPERM:
            return E_PERMISSION_DENIED;
        default:
            // The action matters only for an errno not listed above: EIO gives 8015 while
            // configuring but 8010 while opening.
            return action == "configure" ? E_COULD_NOT_SET_COMM_STATE : E_HARDWARE_NOT_AVAILABLE;
    }
}

}  // namespace

Error invalid_port_number() { return Error::runtime(automation::E_INVALID_PORT_NUMBER); }

Error port_already_open() { return library_error(automation::E_PORT_ALREADY_OPEN, "Port already open"); }

Error invalid_settings() { return Error::runtime(automation::E_INVALID_PROPERTY_VALUE); }

Error unsupported_settings(std::string_view reason) {
    return library_error(automation::E_INVALID_PROPERTY_VALUE,
                         "Invalid property value: " + std::string(reason));
}

Error os_failure(std::string_view action, const std::string& device, int error_number) {
    // A refused exclusive lock means what EBUSY means: someone holds the port.
    int shown = error_number == EWOULDBLOCK ? EBUSY : error_number;
    // strerror may reuse its buffer, so its text is copied into the description at once.
    return library_error(number_for(action, error_number),
                         "cannot " + std::string(action) + " " + device + ": " + std::strerror(shown));
}

Error settings_not_taken(const std::string& device) {
    // There is no errno to classify here, so the number is given directly.
    return library_error(E_COULD_NOT_SET_COMM_STATE,
                         "cannot configure " + device + ": the driver did not take these line settings");
}

}  // namespace trevanqo::platform
