// The serial control over POSIX termios.
//
// Port numbers map to devices through port_map.h; settings texts parse
// through line_settings.h; errors are those of serial_errors.h. A control
// starts closed on port 1 at "9600,N,8,1" (the receiver's load writes its
// own defaults).
//
// While the port is open a GLib fd watch on the thread-default main
// context of the thread that created the control drains the device into
// the control whenever bytes arrive, then raises OnComm; Input returns
// what was drained plus whatever else is waiting, and removes it. At most
// 64 KiB stay unread. While the handler reads, a drain stops at that
// bound and the rest waits in the device for the next readiness, so a
// sender faster than the loop loses nothing. A readiness that finds bytes
// still unread drains the device, dropping the oldest as a UART's receive
// overrun would, so a handler that does not read cannot make the loop spin.
//
// Hang-up or unplug (POLLHUP, POLLERR, a read failing with EIO or ENXIO,
// or returning end of file) closes the port by itself: the watch goes
// with it, so nothing wakes the loop afterwards. OnComm is raised first
// for bytes that came before the loss, then OnHangup. A loss found by an
// Input call outside the watch closes the port at once and raises
// OnHangup at the next loop iteration, so no handler runs inside Input.
// An exception that escapes a handler is dropped at the loop (see
// glib_source.h): a notification has no caller to report it to.
//
// Closing the port gives the device back the settings it had before the
// open. A change of settings on an open port reconfigures it in place. A change
// of port number on an open port is refused with 8005 "Port already open"
// (the receiver closes the port before renumbering it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <glib.h>
#include <termios.h>

#include "platform/glib_source.h"
#include "platform/line_settings.h"
#include "platform/posix_seam.h"
#include "platform/serial_descriptor.h"
#include "receiver/serial_control.h"

namespace trevanqo::platform {

class TermiosSerialControl final : public receiver::SerialControl {
public:
    explicit TermiosSerialControl(PosixSeam& seam = PosixSeam::system());
    ~TermiosSerialControl() override;

    std::int16_t CommPort() const override { return port_; }
    void CommPort(std::int16_t newPort) override;
    std::string Settings() const override { return settings_text_; }
    void Settings(const std::string& newSettings) override;
    bool PortOpen() const override { return fd_.valid(); }
    void PortOpen(bool open) override;
    std::string Input() override;
    void append_input(std::string& into) override;
    void set_handlers(Handlers handlers) override { handlers_ = std::move(handlers); }

    // The device the open port was opened on; empty while closed.
    const std::string& device() const { return device_; }
    // The open descriptor, or -1: for tests that inspect the line.
    int descriptor() const { return fd_.get(); }

private:
    enum class ReadEnd { Drained, Lost };
    enum class Overrun { Keep, Drop };  // at the bound: leave the rest in the device, or drop the oldest

    void open_port();
    void close_port();
    ReadEnd read_waiting(Overrun overrun);
    void on_ready(GIOCondition condition);
    void lose_device();
    void raise_hangup();

    PosixSeam& seam_;
    GMainContext* context_;

    std::int16_t port_ = 1;
    std::string settings_text_ = "9600,N,8,1";
    LineSettings settings_{9600, Parity::None, 8, 1};

    std::string device_;
    Descriptor fd_;
    termios original_{};  // the device's settings before the open, restored at the close
    GlibSource watch_;
    GlibSource hangup_notice_;
    std::string received_;

    Handlers handlers_;
    std::uint64_t opens_ = 0;  // tells one open of the device from the next
    bool dispatching_ = false;
    bool hangup_pending_ = false;
    // Lets a notification tell whether its handler destroyed the control.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace trevanqo::platform
