#include "tools/serve/daemon_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <variant>

#include "platform/glib_source.h"
#include "platform/network_address.h"
#include "tools/serve/daemon_request.h"

namespace trevanqo::tools::serve {

namespace {

constexpr std::size_t READ_CHUNK = 4096;
// One readiness of one client reads no more than this: a client that
// floods the server waits its turn with the others.
constexpr std::size_t MAX_READ_PER_WAKE = 16 * 1024;

bool would_block(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK); }

}  // namespace

std::optional<ListenAddress> parse_listen_address(std::string_view text) {
    std::optional<platform::HostAndPort> split = platform::split_host_and_port(text);
    if (!split || !platform::is_numeric_address(split->host)) return std::nullopt;
    // IPv6 in brackets, IPv4 without.
    if (platform::is_ipv6_address(split->host) != split->bracketed) return std::nullopt;
    return ListenAddress{std::move(split->host), split->port};
}

std::string listen_text(const ListenAddress& address) {
    const bool ipv6 = address.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

bool is_loopback_address(const std::string& host) {
    GInetAddress* inet = g_inet_address_new_from_string(host.c_str());
    if (inet == nullptr) return false;
    const bool loopback = g_inet_address_get_is_loopback(inet) != FALSE;
    g_object_unref(inet);
    return loopback;
}

struct DaemonServer::Client {
    GSocketConnection* connection = nullptr;
    GSocket* socket = nullptr;
    platform::GlibSource reading;
    platform::GlibSource writing;
    std::string input;         // received, not yet a whole line
    std::string queued;        // accepted for sending, not yet taken by the kernel
    std::size_t queued_from = 0;
    WatchState watch;
    std::list<std::unique_ptr<Client>>::iterator place;

    std::size_t queued_size() const { return queued.size() - queued_from; }
    bool wants_fixes() const { return watch.enable && watch.json; }
    bool wants_sentences() const { return watch.enable && (watch.nmea || watch.raw > 0); }
};

DaemonServer::DaemonServer(Config config) : config_(std::move(config)) {
    if (!config_.inherited_sockets.empty()) {
        adopt_sockets();
        return;
    }
    GInetAddress* inet = g_inet_address_new_from_string(config_.listen.host.c_str());
    if (inet == nullptr) throw ListenFailure{"not a numeric address: " + config_.listen.host};
    loopback_ = g_inet_address_get_is_loopback(inet) != FALSE;
    GSocketAddress* wanted = g_inet_socket_address_new(inet, config_.listen.port);
    g_object_unref(inet);

    service_ = g_socket_service_new();
    // GIO's default of 10 waiting connections is soon full when many
    // clients start together.
    g_socket_listener_set_backlog(G_SOCKET_LISTENER(service_), SOMAXCONN);
    GSocketAddress* effective = nullptr;
    GError* error = nullptr;
    const gboolean added = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), wanted, G_SOCKET_TYPE_STREAM,
                                                         G_SOCKET_PROTOCOL_TCP, nullptr, &effective, &error);
    g_object_unref(wanted);
    if (!added) {
        ListenFailure failure{error->message, g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE) != FALSE};
        g_error_free(error);
        g_object_unref(service_);
        throw failure;
    }
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
    g_object_unref(effective);
    g_signal_connect(service_, "incoming", G_CALLBACK(&DaemonServer::on_incoming), this);
    g_socket_service_start(service_);
}

// The service manager's sockets, already bound and listening; the port
// is the first one's, and the server is on the loopback when all are.
void DaemonServer::adopt_sockets() {
    service_ = g_socket_service_new();
    // Stopped while the sockets are added: an active service restarts its
    // accepting at each one, and the restart drops a connection already
    // waiting (the one that woke the service manager).
    g_socket_service_stop(service_);
    for (const int fd : config_.inherited_sockets) {
        GError* error = nullptr;
        GSocket* socket = g_socket_new_from_fd(fd, &error);
        if (socket != nullptr && g_socket_listener_add_socket(G_SOCKET_LISTENER(service_), socket, nullptr, &error)) {
            GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
            if (local != nullptr && G_IS_INET_SOCKET_ADDRESS(local)) {
                auto* inet = G_INET_SOCKET_ADDRESS(local);
                if (port_ == 0) port_ = g_inet_socket_address_get_port(inet);
                loopback_ = loopback_ && g_inet_address_get_is_loopback(g_inet_socket_address_get_address(inet));
            }
            if (local != nullptr) g_object_unref(local);
            g_object_unref(socket);
            continue;
        }
        ListenFailure failure{"the socket passed as descriptor " + std::to_string(fd) + ": " + error->message};
        g_error_free(error);
        if (socket != nullptr) g_object_unref(socket);
        g_object_unref(service_);
        throw failure;
    }
    g_signal_connect(service_, "incoming", G_CALLBACK(&DaemonServer::on_incoming), this);
    g_socket_service_start(service_);
}

DaemonServer::~DaemonServer() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_signal_handlers_disconnect_by_data(service_, this);
    g_object_unref(service_);
    while (!clients_.empty()) disconnect(*clients_.front());
}

gboolean DaemonServer::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    static_cast<DaemonServer*>(self)->accept(connection);
    return TRUE;
}

void DaemonServer::accept(GSocketConnection* connection) {
    auto owned = std::make_unique<Client>();
    Client& client = *owned;
    client.connection = G_SOCKET_CONNECTION(g_object_ref(connection));
    client.socket = g_socket_connection_get_socket(connection);
    g_socket_set_blocking(client.socket, FALSE);
    // Each report is written whole: holding it back for the acknowledgement
    // of the one before (Nagle's algorithm) would only delay it.
    g_socket_set_option(client.socket, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
    clients_.push_front(std::move(owned));
    client.place = clients_.begin();
    client.reading = platform::watch_fd(g_main_context_get_thread_default(), g_socket_get_fd(client.socket), G_IO_IN,
                                        [this, &client](GIOCondition) { on_readable(client); });
    send(client, version_report(config_.release));
}

void DaemonServer::on_readable(Client& client) {
    char buffer[READ_CHUNK];
    std::size_t read_now = 0;
    while (read_now < MAX_READ_PER_WAKE) {
        GError* error = nullptr;
        gssize count = g_socket_receive(client.socket, buffer, sizeof buffer, nullptr, &error);
        if (count < 0 && would_block(error)) {
            g_error_free(error);
            return;
        }
        if (error) g_error_free(error);
        if (count <= 0) return disconnect(client);  // the client went, or its socket failed
        read_now += static_cast<std::size_t>(count);
        client.input.append(buffer, static_cast<std::size_t>(count));

        std::size_t start = 0;
        for (std::size_t end; (end = client.input.find('\n', start)) != std::string::npos; start = end + 1) {
            // Over the limit is over it, whether or not its line end came in
            // the same read.
            if (end - start > MAX_LINE) return disconnect(client);
            if (!answer(client, std::string_view(client.input).substr(start, end - start))) return;
        }
        client.input.erase(0, start);
        if (client.input.size() > MAX_LINE) return disconnect(client);
    }
}

bool DaemonServer::answer(Client& client, std::string_view line) {
    if (line.empty() || line == "\r") return true;
    for (const Request& request : parse_request_line(line)) {
        std::string reply;
        if (const auto* watch = std::get_if<WatchRequest>(&request)) {
            if (watch->enable) client.watch.enable = *watch->enable;
            if (watch->json) client.watch.json = *watch->json;
            if (watch->nmea) client.watch.nmea = *watch->nmea;
            if (watch->raw) client.watch.raw = *watch->raw;
            // A watch that asks for nothing in particular gets the reports.
            if (watch->enable.value_or(false) && !watch->json && !watch->nmea && !watch->raw) client.watch.json = true;
            if (client.watch.enable && !watched_) {
                watched_ = true;
                if (config_.first_watch) config_.first_watch();
            }
            if (client.watch.enable) reply = devices_report(config_.device, config_.activated);
            reply += watch_report(client.watch);
        } else if (std::holds_alternative<PollRequest>(request)) {
            reply = poll_report(now_text(), config_.device, last_fix_ ? &*last_fix_ : nullptr);
        } else if (std::holds_alternative<DevicesRequest>(request)) {
            reply = devices_report(config_.device, config_.activated);
        } else if (std::holds_alternative<VersionRequest>(request)) {
            reply = version_report(config_.release);
        } else {
            reply = error_report(std::get<RequestError>(request).message);
        }
        if (!send(client, reply)) return false;
    }
    return true;
}

bool DaemonServer::drained() const {
    for (const auto& client : clients_)
        if (client->queued_size() > 0) return false;
    return true;
}

void DaemonServer::publish_fix(const Fix& fix) {
    last_fix_ = fix;
    report_ = tpv_report(config_.device, fix);
    for (auto it = clients_.begin(); it != clients_.end();) {
        Client& client = **it++;  // a client that must go is erased by send
        if (client.wants_fixes()) send(client, report_);
    }
}

void DaemonServer::publish_sentence(std::string_view sentence) {
    report_.assign(sentence);
    report_ += "\r\n";
    for (auto it = clients_.begin(); it != clients_.end();) {
        Client& client = **it++;
        if (client.wants_sentences()) send(client, report_);
    }
}

bool DaemonServer::send(Client& client, std::string_view text) {
    if (client.queued_size() == 0) {
        client.queued.clear();
        client.queued_from = 0;
        GError* error = nullptr;
        gssize sent = g_socket_send(client.socket, text.data(), text.size(), nullptr, &error);
        if (sent < 0 && !would_block(error)) {
            g_error_free(error);
            disconnect(client);
            return false;
        }
        if (error) g_error_free(error);
        if (sent > 0) text.remove_prefix(static_cast<std::size_t>(sent));
        if (text.empty()) return true;
    }
    client.queued.append(text);
    if (client.queued_size() > MAX_QUEUED) {
        disconnect(client);  // it stopped reading
        return false;
    }
    if (!client.writing.active())
        client.writing = platform::watch_fd(g_main_context_get_thread_default(), g_socket_get_fd(client.socket),
                                            G_IO_OUT, [this, &client](GIOCondition) { on_writable(client); });
    return true;
}

void DaemonServer::on_writable(Client& client) { flush(client); }

bool DaemonServer::flush(Client& client) {
    while (client.queued_size() > 0) {
        GError* error = nullptr;
        gssize sent = g_socket_send(client.socket, client.queued.data() + client.queued_from, client.queued_size(),
                                    nullptr, &error);
        if (sent < 0) {
            const bool wait = would_block(error);
            g_error_free(error);
            if (wait) break;
            disconnect(client);
            return false;
        }
        client.queued_from += static_cast<std::size_t>(sent);
    }
    if (client.queued_size() == 0) {
        client.queued.clear();
        client.queued_from = 0;
        client.writing.reset();
    } else if (client.queued_from > client.queued.size() / 2) {
        client.queued.erase(0, client.queued_from);
        client.queued_from = 0;
    }
    return true;
}

void DaemonServer::disconnect(Client& client) {
    client.reading.reset();
    client.writing.reset();
    g_io_stream_close(G_IO_STREAM(client.connection), nullptr, nullptr);
    g_object_unref(client.connection);
    clients_.erase(client.place);  // the client is gone from here on
}

std::string DaemonServer::now_text() const {
    GDateTime* now = g_date_time_new_now_utc();
    gchar* seconds = g_date_time_format(now, "%Y-%m-%dT%H:%M:%S");
    char millis[16];
    std::snprintf(millis, sizeof millis, ".%03dZ", g_date_time_get_microsecond(now) / 1000);
    std::string text = std::string(seconds) + millis;
    g_free(seconds);
    g_date_time_unref(now);
    return text;
}

}  // namespace trevanqo::tools::serve
