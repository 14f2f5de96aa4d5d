/*
 * Runs a real receiver on a pseudo-terminal and counts the bytes it takes from its serial control.
 * The platform wrapper passes every call on to LinuxPlatform but wraps the controls it creates, so
 * that their Input() adds to a counter that PtyReceiver shares and waits on. A device must be
 * mapped to PORT before the receiver is enabled, which the constructor and vanish_and_return()
 * both see to. Waiting and writing run the GLib loop on the calling thread, since the receiver
 * reads only as that loop runs.
 */
#include "pty_receiver.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

#include <glib.h>

#include "platform/glib_main_loop.h"
#include "platform/linux_platform.h"

namespace trevanqo::robustness {

namespace {

using receiver::Control;
using receiver::SerialControl;

// The real control, with every byte that Input() hands over counted.
class ReadCountingControl final : public SerialControl {
public:
    // The counter is shared, not owned, by each control, so the total carries on if the receiver
    // creates another one.
    ReadCountingControl(std::unique_ptr<SerialControl> real, std::shared_ptr<std::uint64_t> read)
        : real_(std::move(real)), read_(std::move(read)) {}

    std::int16_t CommPort() const override { return real_->CommPort(); }
    void CommPort(std::int16_t newPort) override { real_->CommPort(newPort); }
    std::string Settings() const override { return real_->Settings(); }
    void Settings(const std::string& newSettings) override { real_->Settings(newSettings); }
    bool PortOpen() const override { return real_->PortOpen(); }
    void PortOpen(bool open) override { real_->PortOpen(open); }
    std::string Input() override {
        // The count rises before the caller has the bytes, so it tells that they are decoded only
        // once the dispatch that read them is over.
        std::string bytes = real_->Input();
        *read_ += bytes.size();
        return bytes;
    }
    void set_handlers(Handlers handlers) override { real_->set_handlers(std::move(handlers)); }

private:
    std::unique_ptr<SerialControl> real_;
    std::shared_ptr<std::uint64_t> read_;
};

class ReadCountingPlatform final : public receiver::PlatformServices {
public:
    explicit ReadCountingPlatform(std::shared_ptr<std::uint64_t> read) : read_(std::move(read)) {}

    std::unique_ptr<SerialControl> create_serial_control() override {
        return std::make_unique<ReadCountingControl>(real_.create_serial_control(), read_);
    }
    std::unique_ptr<receiver::Timer> start_timer(int interval_ms, std::function<void()> tick) override {
        return real_.start_timer(interval_ms, std::move(tick));
    }
    const receiver::Clock& clock() const override { return real_.clock(); }
    std::unique_ptr<receiver::WindowView> create_window_view(const receiver::WindowState& state,
                                                             receiver::WindowCommands& commands) override {
        return real_.create_window_view(state, commands);
    }

private:
    platform::LinuxPlatform real_{{.time_speedup = 1, .headless = true}};
    std::shared_ptr<std::uint64_t> read_;
};

void make_non_blocking(int fd) {
    // F_SETFL replaces the whole set of flags, so the present ones are read first and kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        throw std::system_error(errno, std::generic_category(), "fcntl on pty master");
}

}  // namespace

void write_all(int fd, std::string_view bytes, const std::function<void()>& while_full) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The retry has no limit of its own, so while_full must let the other side drain the
            // line or wait for it to do so.
            while_full();
            continue;
        }
        throw std::system_error(errno, std::generic_category(), "write to pty master");
    }
}

PtyReceiver::PtyReceiver(receiver::ReceiverEvents* events) {
    // Enable() opens PORT, so the device and its mapping have to exist by then.
    connect_new_device();
    receiver_ = receiver::frmGPS::create(std::make_shared<ReadCountingPlatform>(read_));
    receiver_->set_events(events);
    receiver_->CommPort(PORT);
    receiver_->Enable();
}

PtyReceiver::~PtyReceiver() {
    // The sink is detached first, so that closing the port raises no event in it.
    receiver_->set_events(nullptr);
    receiver_.reset();  // closes the port before its device goes
}

bool PtyReceiver::port_shown_open() const {
    return receiver_->window().visible(Control::Button_Disable) &&
           !receiver_->window().visible(Control::Button_Enable);
}

void PtyReceiver::connect_new_device() {
    // Without this reset, the assignment below would build the new mapping for PORT while the old
    // one still stood, and destroy the old one after it.
    mapping_.reset();
    gps_ = std::make_unique<platform::testing::Pty>();
    mapping_ = std::make_unique<platform::testing::PortMapping>(PORT, gps_->slave_path());
    make_non_blocking(gps_->master());
}

void PtyReceiver::write(std::string_view bytes) {
    const int fd = gps_->master();
    write_all(fd, bytes, [fd] {
        // The receiver drains the line in the loop; when it has nothing to
        // dispatch yet, the kernel is still moving the bytes to its side.
        if (!g_main_context_iteration(nullptr, FALSE)) {
            pollfd writable{fd, POLLOUT, 0};
            ::poll(&writable, 1, 1);
        }
    });
    // Counted once everything is out; if write_all() throws, the total stays as it was.
    written_ += bytes.size();
}

bool PtyReceiver::await_read(std::uint64_t total, std::chrono::milliseconds timeout) {
    // A bound on stalls, not on the whole wait: a long feed on a loaded
    // machine may take its time as long as it keeps moving.
    for (;;) {
        const std::uint64_t before = *read_;
        if (platform::iterate_until(nullptr, [&] { return *read_ >= total; }, timeout)) return true;
        // Each round that moved the count earns a fresh timeout. At 10 s, a feed that gives a byte
        // every 9 s goes on, and one silent for a full round fails.
        if (*read_ == before) return false;
    }
}

bool PtyReceiver::vanish_and_return(std::chrono::milliseconds timeout) {
    gps_->hang_up();
    // The receiver learns of the hang-up in the loop. Enabling it sooner would meet a port it
    // still shows as open.
    if (!platform::iterate_until(nullptr, [&] { return !port_shown_open(); }, timeout)) return false;
    connect_new_device();
    receiver_->Enable();
    // Read straight after Enable() without running the loop, so the port has to be open when
    // Enable() returns.
    return port_shown_open();
}

}  // namespace trevanqo::robustness
