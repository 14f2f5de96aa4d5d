// A running receiver whose GPS is a pseudo-terminal: LinuxPlatform
// (headless, real time), its termios serial control and the GLib loop of
// the calling thread, with the bytes the receiver takes from the control
// counted. A writer then knows when the receiver has read, framed and
// decoded everything it wrote, and needs no sleeps: OnComm reads the
// control and frames every complete line in the same dispatch, so once
// the count of bytes read reaches the count written, every event those
// bytes give has been raised.
//
// The GPS side (the pty master) is non-blocking. write() runs the loop
// while the line is full, so one thread can both feed the receiver and
// let it drain the line; a writer on another thread uses write_all()
// with a wait of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "automation/ref.h"
#include "receiver/frm_gps.h"
#include "receiver/platform_services.h"
#include "serial_pty.h"

namespace trevanqo::robustness {

// Writes all of `bytes` to the non-blocking descriptor `fd`, calling
// `while_full` whenever the descriptor takes no more for now.
void write_all(int fd, std::string_view bytes, const std::function<void()>& while_full);

class PtyReceiver {
public:
    static constexpr int PORT = 7;

    // `events` receives the receiver's events; the receiver is loaded and
    // its port opened on a fresh pseudo-terminal.
    explicit PtyReceiver(receiver::ReceiverEvents* events);
    ~PtyReceiver();
    PtyReceiver(const PtyReceiver&) = delete;
    PtyReceiver& operator=(const PtyReceiver&) = delete;

    receiver::frmGPS& receiver() { return *receiver_; }
    // The port as the window shows it: open when Disable is offered.
    bool port_shown_open() const;
    // The GPS side of the line, for a writer of its own.
    int gps_descriptor() const { return gps_->master(); }

    // Writes `bytes` as the GPS would, running the loop while the line is full.
    void write(std::string_view bytes);
    std::uint64_t bytes_written() const { return written_; }
    std::uint64_t bytes_read() const { return *read_; }

    // Runs the loop until the receiver has read `total` bytes in all, or
    // `timeout` passes without the count moving. Returns whether it got there.
    bool await_read(std::uint64_t total, std::chrono::milliseconds timeout);
    // The same for everything write() has written.
    bool await_consumed(std::chrono::milliseconds timeout) { return await_read(written_, timeout); }

    // The device goes away (its master is closed, so the receiver's side
    // hangs up) and, once the receiver shows its port closed, a new device
    // appears under the same port number and the receiver is enabled on
    // it. Returns whether the port closed and opened again as expected.
    bool vanish_and_return(std::chrono::milliseconds timeout);

private:
    void connect_new_device();

    std::unique_ptr<platform::testing::Pty> gps_;
    std::unique_ptr<platform::testing::PortMapping> mapping_;
    std::shared_ptr<std::uint64_t> read_ = std::make_shared<std::uint64_t>(0);
    std::uint64_t written_ = 0;
    automation::Ref<receiver::frmGPS> receiver_;
};

}  // namespace trevanqo::robustness
