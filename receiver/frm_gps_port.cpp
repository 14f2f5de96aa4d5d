// The port operations and the port status display.
//
// The receiver keeps no port state: number, settings and open state are
// read from the control whenever needed. Enable, Disable and the lets of
// CommPort and Settings ignore every error step by step: a failing step is
// abandoned and the next one runs, so the operation always completes. A
// failed open is not reported, but its reason is kept in Last_Port_Error.
// The gets of CommPort and Settings pass the control's errors on.
#include <string>

#include "automation/error.h"
#include "receiver/frm_gps.h"

namespace trevanqo::receiver {

std::int16_t frmGPS::CommPort() {
    load();
    return COM_Port->CommPort();
}

void frmGPS::CommPort(std::int16_t newPort) {
    load();
    change_line([&] { COM_Port->CommPort(newPort); });
}

std::string frmGPS::Settings() {
    load();
    return COM_Port->Settings();
}

void frmGPS::Settings(const std::string& newSettings) {
    load();
    change_line([&] { COM_Port->Settings(newSettings); });
}

// A change while the port is open closes it, applies the change (which the
// control may reject, keeping the old value) and reopens it.
void frmGPS::change_line(const std::function<void()>& write) {
    bool was_open = false;
    try {
        was_open = COM_Port->PortOpen();
    } catch (...) {
    }
    if (was_open) try {
            close_port();
        } catch (...) {
        }
    try {
        write();
    } catch (...) {
    }
    if (was_open) open_port_recording_error();
    try {
        Show_Port_Status();
    } catch (...) {
    }
}

void frmGPS::Enable() {
    load();
    bool open = false;  // a failed read still makes the write
    try {
        open = COM_Port->PortOpen();
    } catch (...) {
    }
    if (!open) open_port_recording_error();
    try {
        Show_Port_Status();
    } catch (...) {
    }
}

void frmGPS::Disable() {
    load();
    bool open = true;  // a failed read still makes the write
    try {
        open = COM_Port->PortOpen();
    } catch (...) {
    }
    if (open) try {
            close_port();
        } catch (...) {
        }
    try {
        Show_Port_Status();
    } catch (...) {
    }
}

void frmGPS::open_port_recording_error() {
    try {
        COM_Port->PortOpen(true);
        last_port_error_.clear();
    } catch (const automation::Error& e) {
        last_port_error_ = e.description().empty() ? std::string(automation::standard_description(e.number()))
                                                   : e.description();
    } catch (const std::exception& e) {
        last_port_error_ = e.what();
    } catch (...) {
        last_port_error_ = "The port could not be opened";
    }
}

// Counted before the write: a framing step in progress stops after its
// current line even when the close itself fails.
void frmGPS::close_port() {
    ++port_closures_;
    COM_Port->PortOpen(false);
}

void frmGPS::Show_Port_Status() {
    window_.set_text(Control::label_COM_ID, "COM" + std::to_string(COM_Port->CommPort()) + ":");
    window_.set_visible(Control::Button_Enable, !COM_Port->PortOpen());
    window_.set_visible(Control::Button_Disable, COM_Port->PortOpen());
}

}  // namespace trevanqo::receiver
