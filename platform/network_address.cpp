/*
 * Turns device text into a typed network address, or into nothing when it is malformed. The scheme
 * is matched first, then the rest is split into host and port, and last come the checks that
 * depend on brackets and scheme. The splitting is looser than the whole: it lets port 0 through,
 * which a device may not have.
 */
#include "platform/network_address.h"

#include <gio/gio.h>

#include <charconv>

namespace trevanqo::platform {

namespace {

struct Scheme {
    std::string_view prefix;
    NetworkKind kind;
};

constexpr Scheme SCHEMES[] = {
    {"tcp://", NetworkKind::Tcp},
    {"udp://", NetworkKind::Udp},
    {"gpsd://", NetworkKind::Gpsd},
};

}  // namespace

bool is_numeric_address(const std::string& host) {
    GInetAddress* address = g_inet_address_new_from_string(host.c_str());
    if (address == nullptr) return false;
    g_object_unref(address);
    return true;
}

bool is_ipv6_address(const std::string& host) {
    GInetAddress* address = g_inet_address_new_from_string(host.c_str());
    if (address == nullptr) return false;
    const bool ipv6 = g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV6;
    g_object_unref(address);
    return ipv6;
}

std::optional<HostAndPort> split_host_and_port(std::string_view text) {
    // The last colon is the port's: "[::1]:2947" splits into "[::1]" and "2947". Without brackets,
    // "::1:2947" would leave the host "::1", which is refused below.
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    std::string_view port_text = text.substr(colon + 1);

    const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (bracketed) host = host.substr(1, host.size() - 2);
    // An IPv6 address has colons of its own and must come in brackets.
    if (host.empty() || (!bracketed && host.find(':') != std::string_view::npos)) return std::nullopt;
    if (host.find_first_of("[]/ ") != std::string_view::npos) return std::nullopt;
    // Nor control bytes: a tab is a blank too, and a NUL would cut the name the resolver sees.
    for (char c : host)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;

    unsigned port = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // The end test refuses trailing text such as "80x", where from_chars stops after 80 without an
    // error.
    if (port_text.empty() || ec != std::errc() || end != port_text.data() + port_text.size() || port > 65535)
        return std::nullopt;
    return HostAndPort{std::string(host), static_cast<std::uint16_t>(port), bracketed};
}

// Scheme names are case-insensitive (TCP://, Gpsd://), as in URIs.
bool has_scheme(std::string_view device, std::string_view prefix) {
    if (device.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = device[i];
        // Only the device's letter is lowered, so the prefixes in SCHEMES must be written in lower
        // case.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
    }
    return true;
}

bool is_network_device(std::string_view device) {
    for (const Scheme& scheme : SCHEMES)
        if (has_scheme(device, scheme.prefix)) return true;
    return false;
}

std::optional<NetworkAddress> parse_network_device(std::string_view device) {
    for (const Scheme& scheme : SCHEMES) {
        if (!has_scheme(device, scheme.prefix)) continue;
        std::optional<HostAndPort> split = split_host_and_port(device.substr(scheme.prefix.size()));
        if (!split || split->port == 0) return std::nullopt;
        NetworkAddress parsed{scheme.kind, std::move(split->host), split->port, std::string(device)};
        // Brackets are for addresses, so "[localhost]:80" is refused here although it splits well.
        if (split->bracketed && !is_numeric_address(parsed.host)) return std::nullopt;
        // The link's bind uses the parsed address without a null check and relies on this test.
        if (scheme.kind == NetworkKind::Udp && !is_numeric_address(parsed.host)) return std::nullopt;
        return parsed;
    }
    return std::nullopt;
}

}  // namespace trevanqo::platform
