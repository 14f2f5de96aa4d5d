// Network forms of a port's device: what TREVANQO_PORT_<n> (or a tool's
// --device) names when the receiver's NMEA comes from the network.
//
//   tcp://HOST:PORT    NMEA text from a TCP server (a marine multiplexer,
//                      a phone app; port 10110 by convention)
//   udp://ADDR:PORT    NMEA datagrams received on that local address
//   gpsd://HOST:PORT   the NMEA a GPS daemon relays after
//                      ?WATCH={"enable":true,"nmea":true}
//
// HOST is a numeric IPv4 address, an IPv6 address in brackets
// ([::1]:2947), or a host name (resolved off the main loop's thread). A
// udp:// address is numeric: it names a local address to bind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trevanqo::platform {

enum class NetworkKind { Tcp, Udp, Gpsd };

struct NetworkAddress {
    NetworkKind kind = NetworkKind::Tcp;
    std::string host;  // without the brackets of an IPv6 address
    std::uint16_t port = 0;
    std::string text;  // the device text as written, for messages
};

// "HOST:PORT", or "[IPV6]:PORT" with the brackets taken off: the host and
// the port (decimal, 0..65535) of a network form or a listening address.
// Nothing when the text has no port, an empty host, a host with a colon
// outside brackets, or blanks, control bytes, slashes or brackets inside
// the host.
struct HostAndPort {
    std::string host;
    std::uint16_t port = 0;
    bool bracketed = false;
};
std::optional<HostAndPort> split_host_and_port(std::string_view text);

// Whether `host` is a numeric IPv4 or IPv6 address (no brackets), and
// whether it is an IPv6 one.
bool is_numeric_address(const std::string& host);
bool is_ipv6_address(const std::string& host);

// Whether `device` is meant as a network form: it starts with one of the
// three schemes. Such a device that does not parse is an error, not a path.
bool is_network_device(std::string_view device);

// The parsed form, or nothing when `device` is not a well-formed network
// form (no port, a port of 0 or beyond 65535, an empty host, a udp:// host
// that is not a numeric address).
std::optional<NetworkAddress> parse_network_device(std::string_view device);

}  // namespace trevanqo::platform
