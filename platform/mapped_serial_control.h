// The serial control a receiver gets on Linux: at every open it reads the
// port map (port_map.h) and opens what the port names there, a termios
// device (serial_port.h) or a network form (network_address.h), so that
// to the receiver a network port is a port like any other.
//
// Port number and settings are checked and stored as the termios control
// checks them, whatever the port names. Settings have no effect on a
// network port: a network link has no line. A network port is open from
// the moment its connect starts; a connect refused, or a connection lost
// later, closes the port by itself and raises OnHangup, as a device that
// hangs up does, and closed_reason() says what happened.
#pragma once

#include <memory>
#include <string>

#include <glib.h>

#include "platform/network_link.h"
#include "platform/serial_port.h"
#include "receiver/serial_control.h"

namespace trevanqo::platform {

class MappedSerialControl final : public receiver::SerialControl {
public:
    MappedSerialControl();
    ~MappedSerialControl() override;

    std::int16_t CommPort() const override { return device_.CommPort(); }
    void CommPort(std::int16_t newPort) override;
    std::string Settings() const override { return device_.Settings(); }
    void Settings(const std::string& newSettings) override { device_.Settings(newSettings); }
    bool PortOpen() const override { return device_.PortOpen() || link_ != nullptr; }
    void PortOpen(bool open) override;
    std::string Input() override;
    void append_input(std::string& into) override;
    void set_handlers(Handlers handlers) override;
    std::string closed_reason() const override { return closed_reason_; }

    // Whether the open port is a network link; for tests.
    bool network_open() const { return link_ != nullptr; }

private:
    void open_network(const std::string& device);
    void link_lost(const std::string& reason);

    GMainContext* context_;
    TermiosSerialControl device_;
    std::unique_ptr<NetworkLink> link_;
    Handlers handlers_;
    std::string closed_reason_;
};

}  // namespace trevanqo::platform
