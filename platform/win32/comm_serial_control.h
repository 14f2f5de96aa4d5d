// The serial control on the Windows communications API.
//
// Port n is the device port_map.h gives (\\.\COMn); settings texts parse
// through comm_settings.h and are applied with BuildCommDCB and
// SetCommState; errors are those of serial_errors.h and comm_errors.h,
// numbered as on Linux. A control starts closed on port 1 at
// "9600,N,8,1" (the receiver's load writes its own defaults).
//
// Opening is exclusive. Windows itself gives a COM port to one handle at
// a time; a named lock per device ("Local\Trevanqo.SerialPort.<device>")
// keeps that promise where the system does not (Wine lets two handles
// open one device), so a second control refuses with 8005 either way.
//
// While the port is open a reader thread waits in an overlapped ReadFile
// (returning once a burst of bytes has paused for a few milliseconds),
// adds what it read to the control's unread bytes and posts a message to
// the control's message-only window; the window belongs to the thread
// that created the control, and raises OnComm there, never on the reader
// thread. At most 64 KiB stay unread: a reader that finds more drops the
// oldest, as a UART's receive overrun would. Input returns the unread
// bytes and removes them; a message that finds none raises nothing.
//
// A read that fails (the device was unplugged, a pseudo-terminal behind
// Wine lost its other end) ends the reader thread. On the owner's thread
// OnComm is raised first for bytes that came before the loss, then the
// control closes the port by itself, keeps "cannot read <device>: <the
// system's text>" as closed_reason() and raises OnHangup.
//
// Closing stops the reader thread (its pending read is cancelled) and
// waits for it, so no thread is left and no notification follows a close:
// a message posted before it belongs to an earlier open and is ignored.
// A handler that runs a nested message loop gets no second OnComm inside
// the first; bytes that came meanwhile raise one more after it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/settings_text.h"
#include "receiver/serial_control.h"

namespace trevanqo::platform::win32 {

class MessageWindow;
class CommReader;

class CommSerialControl final : public receiver::SerialControl {
public:
    CommSerialControl();
    ~CommSerialControl() override;

    std::int16_t CommPort() const override { return port_; }
    void CommPort(std::int16_t newPort) override;
    std::string Settings() const override { return settings_text_; }
    void Settings(const std::string& newSettings) override;
    bool PortOpen() const override { return reader_ != nullptr; }
    void PortOpen(bool open) override;
    std::string Input() override;
    void set_handlers(Handlers handlers) override { handlers_ = std::move(handlers); }
    std::string closed_reason() const override { return closed_reason_; }

    // The device the open port was opened on; empty while closed.
    const std::string& device() const { return device_; }
    // Whether a reader thread is running: for tests of a clean close.
    bool reading() const;

private:
    void open_port();
    void close_port();
    void on_message(unsigned message, std::uint64_t open);
    void on_data(std::uint64_t open);
    void on_lost(std::uint64_t open);
    void notify_comm();
    void lose_device();

    std::int16_t port_ = 1;
    std::string settings_text_ = "9600,N,8,1";
    SettingsFields settings_{9600, Parity::None, 8, StopBits::One};

    std::string device_;
    std::unique_ptr<MessageWindow> window_;
    std::unique_ptr<CommReader> reader_;  // the open port
    std::string closed_reason_;

    Handlers handlers_;
    std::uint64_t opens_ = 0;  // tells one open of the device from the next
    bool dispatching_ = false;
    bool redeliver_ = false;       // bytes came while OnComm ran
    bool hangup_pending_ = false;  // the loss came while OnComm ran
    // Lets a notification tell whether its handler destroyed the control.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace trevanqo::platform::win32
