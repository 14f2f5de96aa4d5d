// One open network port: a TCP (or GPS daemon) connection, or a bound
// UDP socket, on a GLib main context, never blocking it.
//
// A TCP link connects with GSocketClient's asynchronous connect, so the
// constructor returns at once; a host name is resolved by GIO's resolver
// on a thread of its own. A gpsd:// link sends the daemon
// ?WATCH={"enable":true,"nmea":true} once connected and keeps only the
// NMEA lines of what comes back (the daemon's JSON objects are dropped).
// A UDP link binds its local address in the constructor, which throws the
// port's Error when the address is taken or not the machine's. Each
// datagram ends its last sentence, with CR LF when it came without.
//
// Arrived bytes wait in the link for take(); at most 64 KiB stay unread,
// the oldest dropped first, as a UART's receive overrun would. `received`
// follows each arrival. A refused connect, a connection the other end
// closed or an error on the socket closes the link and calls `lost` with
// the reason, once; nothing of the link runs afterwards, so `lost` may
// destroy it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gio/gio.h>

#include "platform/glib_source.h"
#include "platform/network_address.h"

namespace trevanqo::platform {

class NetworkLink {
public:
    struct Events {
        std::function<void()> received;
        std::function<void(const std::string& reason)> lost;
    };

    NetworkLink(GMainContext* context, NetworkAddress address, Events events);
    ~NetworkLink();
    NetworkLink(const NetworkLink&) = delete;
    NetworkLink& operator=(const NetworkLink&) = delete;

    // The bytes received and not yet taken; removes them.
    std::string take();
    // Whether a TCP link is connected (a UDP link always is once built).
    bool connected() const { return socket_ != nullptr; }

private:
    struct PendingConnect;

    void start_connect();
    static void on_connected(GObject* source, GAsyncResult* result, gpointer data);
    void connected(GSocketConnection* connection);
    void bind_datagram_socket();
    void watch_socket();
    void on_readable(GIOCondition condition);
    void keep(const char* bytes, std::size_t count);
    void keep_nmea_lines(const char* bytes, std::size_t count);
    void fail(std::string reason);
    void close();

    GMainContext* context_;
    NetworkAddress address_;
    Events events_;

    PendingConnect* pending_ = nullptr;  // owned by the connect in flight
    GSocketConnection* connection_ = nullptr;
    GSocket* socket_ = nullptr;
    GlibSource watch_;

    std::string received_;
    std::string partial_line_;  // a gpsd:// line still without its end
    bool dropping_line_ = false;  // the partial line is no NMEA, or too long
    // Lets a notification tell whether its handler destroyed the link.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace trevanqo::platform
