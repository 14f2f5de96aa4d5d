// Fuzz target: the network forms of a port's device (tcp://, udp://,
// gpsd://, in any case) and the HOST:PORT split they share with serve's
// --listen.
//
// Input layout: the whole input is the device text.
//
// What must hold: a text that parses is a network device, of the kind its
// scheme names, with a host and a port from 1 to 65535; written back in
// its canonical form (lower-case scheme, an IPv6 host in brackets) it
// parses to the same address. A text that is no network device never
// parses. A split host never holds a blank, a control byte, a slash or a
// bracket.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/invariant.h"
#include "platform/network_address.h"

const char* const trevanqo::fuzzing::target_name = "network_address";

namespace {

using namespace trevanqo::platform;
using trevanqo::fuzzing::check;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view scheme_of(NetworkKind kind) {
    switch (kind) {
        case NetworkKind::Tcp: return "tcp://";
        case NetworkKind::Udp: return "udp://";
        case NetworkKind::Gpsd: return "gpsd://";
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const std::optional<HostAndPort> split = split_host_and_port(text)) {
        check(!split->host.empty(), "a split with an empty host");
        check(split->host.find_first_of(" /[]") == std::string::npos, "a split host with a blank, slash or bracket");
        for (char c : split->host) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a split host with a control byte");
    }

    const std::optional<NetworkAddress> parsed = parse_network_device(text);
    if (!parsed) return 0;
    check(is_network_device(text), "a parsed text is not a network device");
    check(lower(text.substr(0, scheme_of(parsed->kind).size())) == scheme_of(parsed->kind),
          "the kind is not the scheme's");
    check(!parsed->host.empty() && parsed->port != 0, "a parsed address without a host or a port");
    check(parsed->text == text, "the text as written is not kept");

    const bool brackets = is_ipv6_address(parsed->host);
    const std::string canonical = std::string(scheme_of(parsed->kind)) + (brackets ? "[" : "") + parsed->host +
                                  (brackets ? "]" : "") + ":" + std::to_string(parsed->port);
    const std::optional<NetworkAddress> again = parse_network_device(canonical);
    check(again && again->kind == parsed->kind && again->host == parsed->host && again->port == parsed->port,
          "the canonical form parses otherwise");
    return 0;
}
