// Loopback peers for the network port tests: a TCP server that accepts
// one client and a UDP sender, on plain POSIX sockets so that they share
// nothing with the GIO code under test. Each binds 127.0.0.1 on a port
// the kernel picks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trevanqo::platform::testing {

class TcpPeer {
public:
    TcpPeer();
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    std::uint16_t port() const { return port_; }
    // Takes a waiting client, if one has connected; never blocks.
    bool accept_waiting();
    bool has_client() const { return client_ >= 0; }
    void send(std::string_view bytes) const;
    // What the client has sent so far (non-blocking).
    std::string read_waiting() const;
    void close_client();

private:
    int listener_ = -1;
    int client_ = -1;
    std::uint16_t port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on (bound, then released).
std::uint16_t unused_tcp_port();
std::uint16_t unused_udp_port();

// Sends one datagram to 127.0.0.1:port.
void send_datagram(std::uint16_t port, std::string_view bytes);

}  // namespace trevanqo::platform::testing
