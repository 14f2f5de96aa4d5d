// The boundary to the serial communications control.
//
// The receiver owns one control, created at its load. It keeps no port
// state of its own: number, line settings and open state live in the
// control and are read from it whenever they are needed.
//
// Contract (every implementation, the real termios one and the tests'
// fakes, keeps it):
// - A rejected write (a port number or settings text the control does not
//   take, a port that cannot be opened) throws automation::Error and leaves
//   the previous value unchanged.
// - Input() returns the bytes received and not yet read, one char per byte
//   (the Latin-1 reading of the line), and removes them. append_input()
//   does the same into the caller's string, so that a control and its
//   reader each keep their storage and a steady stream allocates nothing.
// - OnComm follows the arrival of bytes while the port is open, on the
//   thread that owns the receiver. OnHangup follows when the device went
//   away and the control closed the port by itself; closed_reason() may
//   then say why.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace trevanqo::receiver {

class SerialControl {
public:
    struct Handlers {
        std::function<void()> OnComm;
        std::function<void()> OnHangup;
    };

    virtual ~SerialControl() = default;

    virtual std::int16_t CommPort() const = 0;
    virtual void CommPort(std::int16_t newPort) = 0;
    // "baud,parity,data,stop", as in "4800,N,8,1".
    virtual std::string Settings() const = 0;
    virtual void Settings(const std::string& newSettings) = 0;
    virtual bool PortOpen() const = 0;
    virtual void PortOpen(bool open) = 0;
    virtual std::string Input() = 0;
    virtual void append_input(std::string& into) { into.append(Input()); }

    virtual void set_handlers(Handlers handlers) = 0;

    // What made the control close the port by itself (a connection
    // refused or lost), for the OnHangup that follows; empty when the
    // control has no reason to give.
    virtual std::string closed_reason() const { return {}; }
};

}  // namespace trevanqo::receiver
