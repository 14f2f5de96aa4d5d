#include "platform/network_link.h"

#include <string_view>

#include "automation/error.h"
#include "platform/serial_errors.h"

namespace trevanqo::platform {

namespace {

constexpr std::size_t MAX_UNREAD = 64 * 1024;
constexpr std::size_t READ_CHUNK = 4096;
// A readiness reads at most this much, so a sender faster than the loop
// cannot keep the loop inside one callback.
constexpr std::size_t MAX_READ_PER_WAKE = 64 * 1024;
constexpr int MAX_READS_PER_WAKE = 256;  // empty datagrams count too
constexpr std::size_t MAX_DATAGRAM = 65536;
constexpr std::size_t MAX_DAEMON_LINE = 8 * 1024;

constexpr std::string_view DAEMON_WATCH = "?WATCH={\"enable\":true,\"nmea\":true}\n";

automation::Error bind_failure(const NetworkAddress& address, const GError* error) {
    automation::HRESULT number = E_HARDWARE_NOT_AVAILABLE;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE)) number = automation::E_PORT_ALREADY_OPEN;
    else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED)) number = E_PERMISSION_DENIED;
    return automation::Error(number, std::string(automation::LIBRARY_SOURCE),
                             "cannot listen on " + address.text + ": " + error->message);
}

}  // namespace

// The connect in flight. It outlives a link closed meanwhile: the link
// cancels it and lets go, and the completion then only frees it.
struct NetworkLink::PendingConnect {
    NetworkLink* link;
    GCancellable* cancellable = g_cancellable_new();
    ~PendingConnect() { g_object_unref(cancellable); }
};

NetworkLink::NetworkLink(GMainContext* context, NetworkAddress address, Events events)
    : context_(context), address_(std::move(address)), events_(std::move(events)) {
    if (address_.kind == NetworkKind::Udp) bind_datagram_socket();
    else start_connect();
}

NetworkLink::~NetworkLink() {
    *alive_ = false;
    close();
}

std::string NetworkLink::take() {
    std::string bytes = std::move(received_);
    received_.clear();
    return bytes;
}

void NetworkLink::start_connect() {
    GSocketClient* client = g_socket_client_new();
    pending_ = new PendingConnect{this};
    // The completion runs on the thread-default context of the call: make
    // that the link's own.
    g_main_context_push_thread_default(context_);
    const std::string bracketed = "[" + address_.host + "]";
    g_socket_client_connect_to_host_async(client, bracketed.c_str(), address_.port, pending_->cancellable,
                                          &NetworkLink::on_connected, pending_);
    g_main_context_pop_thread_default(context_);
    g_object_unref(client);
}

void NetworkLink::on_connected(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingConnect*>(data);
    GError* error = nullptr;
    GSocketConnection* connection =
        g_socket_client_connect_to_host_finish(G_SOCKET_CLIENT(source), result, &error);
    // A cancelled connect belongs to a link that has let go of it.
    if (g_cancellable_is_cancelled(pending->cancellable)) {
        if (connection) g_object_unref(connection);
        if (error) g_error_free(error);
        delete pending;
        return;
    }
    NetworkLink* link = pending->link;
    link->pending_ = nullptr;
    delete pending;
    if (connection == nullptr) {
        std::string reason = "cannot connect to " + link->address_.text + ": " + error->message;
        g_error_free(error);
        link->fail(std::move(reason));
        return;
    }
    link->connected(connection);
}

void NetworkLink::connected(GSocketConnection* connection) {
    connection_ = connection;
    socket_ = g_socket_connection_get_socket(connection);
    g_socket_set_blocking(socket_, FALSE);
    if (address_.kind == NetworkKind::Gpsd) {
        // A few bytes into a fresh connection's empty send buffer.
        GError* error = nullptr;
        gssize sent = g_socket_send(socket_, DAEMON_WATCH.data(), DAEMON_WATCH.size(), nullptr, &error);
        if (sent != static_cast<gssize>(DAEMON_WATCH.size())) {
            std::string reason = "cannot ask " + address_.text + " for its NMEA: " +
                                 (error ? error->message : "the command was cut short");
            if (error) g_error_free(error);
            fail(std::move(reason));
            return;
        }
    }
    watch_socket();
}

void NetworkLink::bind_datagram_socket() {
    GError* error = nullptr;
    GInetAddress* inet = g_inet_address_new_from_string(address_.host.c_str());
    GSocketAddress* local = g_inet_socket_address_new(inet, address_.port);
    g_object_unref(inet);
    GSocket* socket = g_socket_new(g_socket_address_get_family(local), G_SOCKET_TYPE_DATAGRAM,
                                   G_SOCKET_PROTOCOL_UDP, &error);
    if (socket != nullptr && !g_socket_bind(socket, local, FALSE, &error)) {
        g_object_unref(socket);
        socket = nullptr;
    }
    g_object_unref(local);
    if (socket == nullptr) {
        automation::Error failure = bind_failure(address_, error);
        g_error_free(error);
        throw failure;
    }
    g_socket_set_blocking(socket, FALSE);
    socket_ = socket;
    watch_socket();
}

void NetworkLink::watch_socket() {
    watch_ = watch_fd(context_, g_socket_get_fd(socket_), G_IO_IN,
                      [this](GIOCondition condition) { on_readable(condition); });
}

void NetworkLink::on_readable(GIOCondition condition) {
    const bool datagrams = address_.kind == NetworkKind::Udp;
    // A datagram is read whole or its rest is lost: room for the largest.
    static thread_local char buffer[MAX_DATAGRAM];
    const std::size_t room = datagrams ? sizeof buffer : READ_CHUNK;
    std::size_t read_now = 0;
    std::string reason;
    for (int reads = 0; read_now < MAX_READ_PER_WAKE && reads < MAX_READS_PER_WAKE; ++reads) {
        GError* error = nullptr;
        gssize count = g_socket_receive(socket_, buffer, room, nullptr, &error);
        if (count > 0) {
            read_now += static_cast<std::size_t>(count);
            if (datagrams) {
                keep(buffer, static_cast<std::size_t>(count));
                // A datagram ends its last sentence, trailing CR LF or not.
                if (buffer[count - 1] != '\n') keep("\r\n", 2);
            } else if (address_.kind == NetworkKind::Gpsd) {
                keep_nmea_lines(buffer, static_cast<std::size_t>(count));
            } else {
                keep(buffer, static_cast<std::size_t>(count));
            }
            // A stream's short read took all there was: the next readiness
            // tells of more, so asking now would only end in EAGAIN. Each
            // datagram is a read of its own, so those go on until then.
            if (!datagrams && static_cast<std::size_t>(count) < room) break;
            continue;
        }
        if (count == 0 && datagrams) continue;  // an empty datagram
        if (count < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
            g_error_free(error);
            break;
        }
        if (count == 0) reason = "the connection to " + address_.text + " was closed by the other end";
        else reason = "the connection to " + address_.text + " was lost: " + error->message;
        if (error) g_error_free(error);
        break;
    }
    if (reason.empty() && (condition & (G_IO_HUP | G_IO_ERR)) != 0 && !datagrams)
        reason = "the connection to " + address_.text + " was lost";

    std::weak_ptr<bool> alive = alive_;
    if (!received_.empty() && events_.received) {
        auto received = events_.received;  // the handler may end the link
        received();
        if (alive.expired() || !*alive.lock()) return;
    }
    if (!reason.empty()) fail(std::move(reason));
}

void NetworkLink::keep(const char* bytes, std::size_t count) {
    received_.append(bytes, count);
    if (received_.size() > MAX_UNREAD) received_.erase(0, received_.size() - MAX_UNREAD);
}

// The daemon interleaves its JSON objects with the NMEA it relays; only
// sentences ($ or ! first) go on, each with its line end.
void NetworkLink::keep_nmea_lines(const char* bytes, std::size_t count) {
    std::string_view rest(bytes, count);
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view piece = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        rest.remove_prefix(piece.size());
        if (!dropping_line_) {
            partial_line_.append(piece);
            if (partial_line_.size() > MAX_DAEMON_LINE) dropping_line_ = true;
            else if (partial_line_.front() != '$' && partial_line_.front() != '!') dropping_line_ = true;
        }
        if (end == std::string_view::npos) break;
        if (!dropping_line_) keep(partial_line_.data(), partial_line_.size());
        partial_line_.clear();
        dropping_line_ = false;
    }
}

void NetworkLink::fail(std::string reason) {
    close();
    if (events_.lost) {
        auto lost = events_.lost;
        lost(reason);  // may destroy the link: nothing follows
    }
}

void NetworkLink::close() {
    watch_.reset();
    if (pending_ != nullptr) {
        g_cancellable_cancel(pending_->cancellable);
        pending_ = nullptr;
    }
    if (connection_ != nullptr) {
        g_io_stream_close(G_IO_STREAM(connection_), nullptr, nullptr);
        g_object_unref(connection_);
        connection_ = nullptr;
        socket_ = nullptr;
    } else if (socket_ != nullptr) {
        g_socket_close(socket_, nullptr);
        g_object_unref(socket_);
        socket_ = nullptr;
    }
}

}  // namespace trevanqo::platform
