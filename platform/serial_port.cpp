#include "platform/serial_port.h"

#include <cerrno>
#include <variant>

#include "platform/port_map.h"
#include "platform/serial_device.h"
#include "platform/serial_errors.h"

namespace trevanqo::platform {

namespace {
constexpr std::size_t MAX_UNREAD = 64 * 1024;
constexpr std::size_t READ_CHUNK = 4096;
}  // namespace

TermiosSerialControl::TermiosSerialControl(PosixSeam& seam)
    : seam_(seam), context_(g_main_context_ref_thread_default()) {}

TermiosSerialControl::~TermiosSerialControl() {
    close_port();
    hangup_notice_.reset();
    g_main_context_unref(context_);
}

void TermiosSerialControl::CommPort(std::int16_t newPort) {
    if (newPort < FIRST_PORT || newPort > LAST_PORT) throw invalid_port_number();
    if (PortOpen()) throw port_already_open();
    port_ = newPort;
}

void TermiosSerialControl::Settings(const std::string& newSettings) {
    ParsedSettings parsed = parse_line_settings(newSettings);
    if (std::holds_alternative<MalformedSettings>(parsed)) throw invalid_settings();
    if (auto* unsupported = std::get_if<UnsupportedSettings>(&parsed))
        throw unsupported_settings(unsupported->reason);

    const LineSettings& settings = std::get<LineSettings>(parsed);
    if (PortOpen()) configure(seam_, fd_.get(), device_, settings);
    settings_ = settings;
    settings_text_ = newSettings;
}

void TermiosSerialControl::PortOpen(bool open) {
    if (!open) {
        close_port();
        return;
    }
    if (PortOpen()) throw port_already_open();
    open_port();
}

void TermiosSerialControl::open_port() {
    std::string device = device_for_port(port_);
    Descriptor fd = open_exclusive(seam_, device, settings_, &original_);
    watch_ = watch_fd(context_, fd.get(), G_IO_IN, [this](GIOCondition condition) { on_ready(condition); });
    fd_ = std::move(fd);
    device_ = std::move(device);
    received_.clear();
    ++opens_;
}

void TermiosSerialControl::close_port() {
    watch_.reset();
    release_exclusive(seam_, fd_, &original_);  // the device's settings as the open found them
    device_.clear();
    received_.clear();
}

TermiosSerialControl::ReadEnd TermiosSerialControl::read_waiting(Overrun overrun) {
    char buffer[READ_CHUNK];
    for (;;) {
        // A sender faster than this loop must not keep it reading past
        // the bound: unless told to drop, leave the rest in the device
        // for the next readiness.
        if (overrun == Overrun::Keep && received_.size() + sizeof buffer > MAX_UNREAD) return ReadEnd::Drained;
        long count = seam_.read(fd_.get(), buffer, sizeof buffer);
        if (count > 0) {
            received_.append(buffer, static_cast<std::size_t>(count));
            if (received_.size() > MAX_UNREAD) received_.erase(0, received_.size() - MAX_UNREAD);
            // A short read took all the device had: what comes later
            // raises the next readiness, so asking again now would only
            // come back with EAGAIN.
            if (static_cast<std::size_t>(count) < sizeof buffer) return ReadEnd::Drained;
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadEnd::Drained;
        // End of file (a pseudo-terminal whose master closed), EIO or ENXIO
        // (a hung-up or unplugged device), or anything else: the device is
        // of no further use.
        return ReadEnd::Lost;
    }
}

std::string TermiosSerialControl::Input() {
    // Inside the notification the device was read to its end just before,
    // so a second pass would only come back empty; what arrives meanwhile
    // raises the next notification.
    std::string bytes;
    append_input(bytes);
    return bytes;
}

void TermiosSerialControl::append_input(std::string& into) {
    if (!PortOpen()) return;
    const ReadEnd end = dispatching_ ? ReadEnd::Drained : read_waiting(Overrun::Keep);
    into.append(received_);
    received_.clear();  // keeps its capacity for the next readiness
    if (end == ReadEnd::Lost) lose_device();
}

void TermiosSerialControl::on_ready(GIOCondition condition) {
    std::weak_ptr<bool> alive = alive_;
    std::uint64_t this_open = opens_;

    dispatching_ = true;
    bool lost = (condition & (G_IO_HUP | G_IO_ERR | G_IO_NVAL)) != 0;
    // Bytes still unread since the last notification: the handler is not
    // reading, so drain the device (dropping the oldest) and do not spin.
    const Overrun overrun = received_.empty() ? Overrun::Keep : Overrun::Drop;
    if (read_waiting(overrun) == ReadEnd::Lost) lost = true;
    if (!received_.empty() && handlers_.OnComm) {
        auto on_comm = handlers_.OnComm;  // the handler may replace the handlers
        try {
            on_comm();
        } catch (...) {
            // A notification has no caller to report to; the loss below
            // must still be handled.
        }
        if (alive.expired()) return;  // the handler ended the control
    }
    // The handler may have closed the port, or closed and reopened it: a
    // loss seen here belongs to this open only.
    if (lost && PortOpen() && opens_ == this_open) lose_device();
    dispatching_ = false;
    if (hangup_pending_) raise_hangup();
}

void TermiosSerialControl::lose_device() {
    close_port();
    hangup_pending_ = true;
    if (!dispatching_) hangup_notice_ = call_soon(context_, [this] { raise_hangup(); });
}

void TermiosSerialControl::raise_hangup() {
    hangup_pending_ = false;
    hangup_notice_.reset();
    if (handlers_.OnHangup) {
        auto on_hangup = handlers_.OnHangup;
        on_hangup();
    }
}

}  // namespace trevanqo::platform
