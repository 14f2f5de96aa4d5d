/*
 * Puts two transports behind one serial control: a termios device and a network link. The port
 * number is kept in the termios control even for a network port, and the port map's text for it
 * picks the transport at open. At most one of the two is open, and a live link decides where input
 * is read from.
 */
#include "platform/mapped_serial_control.h"

#include "automation/error.h"
#include "platform/port_map.h"
#include "platform/serial_errors.h"

namespace trevanqo::platform {

MappedSerialControl::MappedSerialControl() : context_(g_main_context_ref_thread_default()) {}

MappedSerialControl::~MappedSerialControl() {
    // The link watches its socket on this context, so it goes before the reference does.
    link_.reset();
    g_main_context_unref(context_);
}

void MappedSerialControl::CommPort(std::int16_t newPort) {
    // An out-of-range number skips this test and meets the termios control's own check instead.
    if (link_ && newPort >= FIRST_PORT && newPort <= LAST_PORT) throw port_already_open();
    device_.CommPort(newPort);
}

void MappedSerialControl::PortOpen(bool open) {
    if (!open) {
        link_.reset();
        device_.PortOpen(false);
        return;
    }
    if (PortOpen()) throw port_already_open();
    std::string device = device_for_port(CommPort());
    if (is_network_device(device)) open_network(device);
    else device_.PortOpen(true);
}

void MappedSerialControl::open_network(const std::string& device) {
    std::optional<NetworkAddress> address = parse_network_device(device);
    if (!address)
        throw automation::Error(automation::E_INVALID_PORT_NUMBER, std::string(automation::LIBRARY_SOURCE),
                                "cannot open " + device +
                                    ": not of the form tcp://HOST:PORT, udp://ADDR:PORT or gpsd://HOST:PORT");
    closed_reason_.clear();
    // A udp bind that fails throws from the constructor and leaves link_ null, so the port stays
    // closed.
    link_ = std::make_unique<NetworkLink>(
        context_, std::move(*address),
        NetworkLink::Events{[this] {
                                if (handlers_.OnComm) {
                                    auto on_comm = handlers_.OnComm;  // the handler may replace the handlers
                                    on_comm();
                                }
                            },
                            [this](const std::string& reason) { link_lost(reason); }});
}

// Runs inside the link's last notification, which does nothing after it.
void MappedSerialControl::link_lost(const std::string& reason) {
    closed_reason_ = reason;
    // Emptying link_ first makes PortOpen() false inside OnHangup, so the handler can reopen the
    // port. The old link must live until this returns, because its own fail() is the caller.
    std::unique_ptr<NetworkLink> ended = std::move(link_);
    if (handlers_.OnHangup) {
        auto on_hangup = handlers_.OnHangup;
        on_hangup();
    }
}

std::string MappedSerialControl::Input() {
    if (link_) return link_->take();
    return device_.Input();
}

void MappedSerialControl::append_input(std::string& into) {
    if (link_) into.append(link_->take());
    else device_.append_input(into);
}

void MappedSerialControl::set_handlers(Handlers handlers) {
    handlers_ = handlers;
    device_.set_handlers(std::move(handlers));
}

}  // namespace trevanqo::platform
