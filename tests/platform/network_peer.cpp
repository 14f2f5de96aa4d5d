/*
 * Plays the far end of a network port on loopback. A TcpPeer listens from its constructor on;
 * accept_waiting must have taken a client before send or read_waiting can use `client_`, which is
 * -1 while there is none. Its sockets do not block, so a test can poll them from the same thread
 * that runs the main loop. Failures to set up or send are thrown as exceptions.
 */
#include "network_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace trevanqo::platform::testing {

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// After a bind to port 0, this is how the port picked by the kernel is learned.
std::uint16_t bound_port(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) throw std::runtime_error("getsockname");
    return ntohs(address.sin_port);
}

std::uint16_t unused_port(int type) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in address = loopback(0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind");
    std::uint16_t port = bound_port(fd);
    close(fd);
    return port;
}

}  // namespace

TcpPeer::TcpPeer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = bound_port(listener_);
}

TcpPeer::~TcpPeer() {
    close_client();
    close(listener_);
}

bool TcpPeer::accept_waiting() {
    if (client_ >= 0) return true;
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
    // requested again. With nobody waiting the result is -1 and a later call tries anew.
    client_ = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return client_ >= 0;
}

void TcpPeer::send(std::string_view bytes) const {
    while (!bytes.empty()) {
        // May take part of the bytes, hence the loop; the flag turns a closed connection into an
        // error instead of SIGPIPE.
        ssize_t sent = ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) throw std::runtime_error("send to the client failed");
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

std::string TcpPeer::read_waiting() const {
    std::string text;
    char buffer[1024];
    ssize_t count;
    while ((count = ::recv(client_, buffer, sizeof buffer, 0)) > 0) text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

void TcpPeer::close_client() {
    if (client_ >= 0) close(client_);
    // Lets accept_waiting take another client, and keeps the destructor from closing the
    // descriptor twice.
    client_ = -1;
}

std::uint16_t unused_tcp_port() { return unused_port(SOCK_STREAM); }
std::uint16_t unused_udp_port() { return unused_port(SOCK_DGRAM); }

void send_datagram(std::uint16_t port, std::string_view bytes) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = loopback(port);
    ssize_t sent = sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(fd);
    if (sent != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("sendto failed");
}

}  // namespace trevanqo::platform::testing
