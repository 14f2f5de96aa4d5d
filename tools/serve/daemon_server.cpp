#include "tools/serve/daemon_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <variant>

#include <gio/gio.h>

#include "platform/network_address.h"

namespace trevanqo::tools::serve {

namespace {

constexpr std::size_t READ_CHUNK = 4096;
// One readiness of one client reads no more than this: a client that
// floods the server waits its turn with the others.
constexpr std::size_t MAX_READ_PER_WAKE = 16 * 1024;
// Connections taken per wake-up of the listening socket, and the events
// read per wake-up of the epoll descriptor: the loop's other sources (the
// receiver first) get their turn in between.
constexpr int ACCEPTS_PER_WAKE = 64;
constexpr int EVENTS_PER_WAKE = 64;
// Out of descriptors: accept again after this pause, and say so at most
// this often.
constexpr unsigned SHORTAGE_PAUSE_MS = 100;
constexpr std::int64_t SHORTAGE_NOTICE_US = G_USEC_PER_SEC;

constexpr int SEND_FLAGS = MSG_NOSIGNAL | MSG_DONTWAIT;

std::string error_text(int error) { return std::strerror(error); }

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// The numeric address a socket is bound to, and its port.
ListenAddress bound_address(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw ListenFailure{"the listening socket has no address: " + error_text(errno)};
    char host[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &in.sin_addr, host, sizeof host);
        return {host, ntohs(in.sin_port)};
    }
    if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        return {host, ntohs(in6.sin6_port)};
    }
    throw ListenFailure{"the listening socket is not an IP socket"};
}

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
    int fd = -1;
    std::string input;   // received, not yet a whole command
    std::string queued;  // accepted for sending, not yet taken by the kernel
    std::size_t queued_from = 0;
    bool watching_writes = false;
    bool gone = false;
    bool listed[STREAMS] = {false, false};
    WatchState watch;
    Clients::iterator place;

    std::size_t queued_size() const { return queued.size() - queued_from; }
    bool takes(Stream stream) const {
        if (!watch.enable) return false;
        return stream == REPORTS ? watch.json : (watch.nmea || watch.raw > 0);
    }
};

DaemonServer::DaemonServer(Config config) : config_(std::move(config)) {
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_fd_ < 0) throw ListenFailure{"cannot watch clients: " + error_text(errno)};
    try {
        if (config_.listening_fds.empty()) listen_at(config_.listen);
        for (const int fd : config_.listening_fds) take_listening(fd);
        // The port is the first socket's; the server is on the loopback
        // when every socket is.
        for (const int fd : listen_fds_) {
            const ListenAddress bound = bound_address(fd);
            if (port_ == 0) port_ = bound.port;
            loopback_ = loopback_ && is_loopback_address(bound.host);
        }
    } catch (...) {
        for (const int fd : listen_fds_) close(fd);
        close(epoll_fd_);
        throw;
    }
    resume_accepting();
    ready_ = platform::watch_fd(g_main_context_get_thread_default(), epoll_fd_, G_IO_IN,
                                [this](GIOCondition) { on_ready(); });
}

DaemonServer::~DaemonServer() {
    ready_.reset();
    backoff_.reset();
    while (!clients_.empty()) disconnect(*clients_.front());
    departed_.clear();
    for (const int fd : listen_fds_) close(fd);
    close(epoll_fd_);
}

void DaemonServer::listen_at(const ListenAddress& address) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    const bool ipv6 = address.host.find(':') != std::string::npos;
    if (ipv6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(address.port);
        if (inet_pton(AF_INET6, address.host.c_str(), &in6.sin6_addr) != 1)
            throw ListenFailure{"not a numeric address: " + address.host};
        length = sizeof in6;
    } else {
        auto& in = reinterpret_cast<sockaddr_in&>(storage);
        in.sin_family = AF_INET;
        in.sin_port = htons(address.port);
        if (inet_pton(AF_INET, address.host.c_str(), &in.sin_addr) != 1)
            throw ListenFailure{"not a numeric address: " + address.host};
        length = sizeof in;
    }
    const int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) throw ListenFailure{error_text(errno)};
    listen_fds_.push_back(fd);
    const int on = 1;
    // A server started again at once takes its port back from connections
    // still in TIME_WAIT; an IPv6 address means IPv6 alone.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (ipv6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0)
        throw ListenFailure{error_text(errno), errno == EADDRINUSE};
    if (::listen(fd, SOMAXCONN) != 0) throw ListenFailure{error_text(errno), errno == EADDRINUSE};
}

void DaemonServer::take_listening(int fd) {
    listen_fds_.push_back(fd);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        throw ListenFailure{"the listening socket is unusable: " + error_text(errno)};
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void DaemonServer::on_ready() {
    departed_.clear();  // nothing refers to them any more
    epoll_event events[EVENTS_PER_WAKE];
    const int count = epoll_wait(epoll_fd_, events, EVENTS_PER_WAKE, 0);
    for (int i = 0; i < count; ++i) {
        if (events[i].data.ptr == nullptr) {
            accept_waiting();
            continue;
        }
        Client& client = *static_cast<Client*>(events[i].data.ptr);
        if (client.gone) continue;  // an earlier event of this wake-up ended it
        if ((events[i].events & EPOLLOUT) && !flush(client)) continue;
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) on_readable(client);
    }
}

// One of the listening sockets is readable: each is asked, since a
// socket with nobody waiting answers at once.
void DaemonServer::accept_waiting() {
    for (const int listener : listen_fds_) accept_from(listener);
}

void DaemonServer::accept_from(int listener) {
    for (int i = 0; i < ACCEPTS_PER_WAKE && !backoff_.active(); ++i) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) return;
            if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;  // that client is gone
            pause_accepting(error);  // EMFILE, ENFILE, ENOBUFS, ENOMEM: wait for what is missing
            return;
        }
        if (clients_.size() >= config_.max_clients) {
            refuse(fd);
            continue;
        }
        auto owned = std::make_unique<Client>();
        Client& client = *owned;
        client.fd = fd;
        // Each report is written whole: holding it back for the
        // acknowledgement of the one before (Nagle's algorithm) would only
        // delay it.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        clients_.push_front(std::move(owned));
        client.place = clients_.begin();
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = &client;
        if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) {
            disconnect(client);
            continue;
        }
        send(client, version_report(config_.release));
    }
}

void DaemonServer::refuse(int fd) {
    const std::string refusal = error_report("Too many clients: this server takes " +
                                             std::to_string(config_.max_clients) + "; try again later");
    // The kernel's empty buffer takes it whole; a client that cannot take
    // it loses nothing it could have used.
    [[maybe_unused]] const ssize_t sent = ::send(fd, refusal.data(), refusal.size(), SEND_FLAGS);
    close(fd);
}

void DaemonServer::pause_accepting(int error) {
    // The listening socket stays readable while clients wait, so accepting
    // again at once would spin; waiting a moment lets clients leave and
    // descriptors free up.
    for (const int fd : listen_fds_) epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
    backoff_ = platform::repeat_every(g_main_context_get_thread_default(), SHORTAGE_PAUSE_MS,
                                      [this] { resume_accepting(); });
    ++descriptor_shortages_;
    const std::int64_t now = g_get_monotonic_time();
    if (config_.notice && now - last_shortage_notice_us_ >= SHORTAGE_NOTICE_US) {
        config_.notice("cannot accept clients: " + error_text(error) + " (" +
                       std::to_string(descriptor_shortages_) + " time" + (descriptor_shortages_ == 1 ? "" : "s") +
                       " since the last notice); new clients wait, " + std::to_string(clients_.size()) +
                       " are served");
        descriptor_shortages_ = 0;
        last_shortage_notice_us_ = now;
    }
}

void DaemonServer::resume_accepting() {
    backoff_.reset();
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = nullptr;  // a listening socket
    for (const int fd : listen_fds_) epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event);
}

void DaemonServer::on_readable(Client& client) {
    char buffer[READ_CHUNK];
    std::size_t read_now = 0;
    while (read_now < MAX_READ_PER_WAKE) {
        const ssize_t count = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count < 0 && would_block(errno)) return;
        if (count <= 0) return disconnect(client);  // the client went, or its socket failed
        read_now += static_cast<std::size_t>(count);
        client.input.append(buffer, static_cast<std::size_t>(count));

        std::size_t start = 0;
        while (std::optional<CutCommand> cut = cut_command(std::string_view(client.input).substr(start))) {
            // Over the limit is over it, whether or not its end came in
            // the same read.
            if (cut->request && cut->length > MAX_LINE) return disconnect(client);
            start += cut->length;
            if (cut->request && !answer(client, *cut->request)) return;
        }
        client.input.erase(0, start);
        if (client.input.size() > MAX_LINE) return disconnect(client);
        if (static_cast<std::size_t>(count) < sizeof buffer) return;  // the socket is empty: trust the next wake-up
    }
}

bool DaemonServer::answer(Client& client, const Request& request) {
    if (const auto* watch = std::get_if<WatchRequest>(&request)) return answer(client, *watch);
    if (const auto* device = std::get_if<DeviceRequest>(&request)) return answer(client, *device);
    if (std::holds_alternative<PollRequest>(request))
        return send(client, poll_report(now_text(), config_.device.path,
                                        {last_fix_ ? &*last_fix_ : nullptr, last_sky_ ? &*last_sky_ : nullptr,
                                         last_gst_ ? &*last_gst_ : nullptr}));
    if (std::holds_alternative<DevicesRequest>(request)) return send(client, devices_report(config_.device));
    if (std::holds_alternative<VersionRequest>(request)) return send(client, version_report(config_.release));
    return send(client, error_report(std::get<RequestError>(request).message));
}

bool DaemonServer::answer(Client& client, const WatchRequest& watch) {
    // A watch of a device this server does not have is refused, and the
    // watch stays as it was.
    if (watch.device && *watch.device != config_.device.path)
        return send(client, error_report("No such device as " + *watch.device));
    WatchState& state = client.watch;
    if (watch.enable) state.enable = *watch.enable;
    if (watch.json) state.json = *watch.json;
    if (watch.nmea) state.nmea = *watch.nmea;
    if (watch.raw) state.raw = *watch.raw;
    if (watch.pps) state.pps = *watch.pps;
    if (watch.timing) state.timing = *watch.timing;
    if (watch.device) state.device = *watch.device;
    // A watch that asks for nothing in particular gets the reports.
    if (watch.enable.value_or(false) && !watch.json && !watch.nmea && !watch.raw) state.json = true;
    list_takers(client);
    if (state.enable && !watched_) {
        watched_ = true;
        if (config_.first_watch) config_.first_watch();
    }
    return send(client, devices_report(config_.device) + watch_report(state));
}

bool DaemonServer::answer(Client& client, const DeviceRequest& device) {
    const std::string& path = config_.device.path;
    if (!device.change) {
        if (path.empty()) return send(client, error_report("No devices attached"));
        return send(client, device_report(config_.device));
    }
    // This server leaves the receiver's line settings to its command line:
    // a change is refused with the GPS daemon's words for a port it cannot
    // set, and the device as it stands.
    if (device.path && *device.path != path) return send(client, error_report("Can't open " + *device.path + "."));
    if (path.empty())
        return send(client, error_report("Can't perform DEVICE configuration, no devices attached."));
    return send(client, error_report("Type of " + path + " is unknown.") + device_report(config_.device));
}

bool DaemonServer::drained() const {
    for (const auto& client : clients_)
        if (client->queued_size() > 0) return false;
    return true;
}

void DaemonServer::publish_fix(const Fix& fix) {
    last_fix_ = fix;
    report_ = tpv_report(config_.device.path, fix);
    publish_reports(report_);
}

void DaemonServer::publish_sky(const Sky& sky) {
    last_sky_ = sky;
    report_ = sky_report(config_.device.path, sky);
    publish_reports(report_);
}

void DaemonServer::publish_gst(const Gst& gst) {
    last_gst_ = gst;
    report_ = gst_report(config_.device.path, gst);
    publish_reports(report_);
}

void DaemonServer::publish_reports(std::string_view lines) { broadcast(REPORTS, lines); }

void DaemonServer::publish_sentence(std::string_view sentence) {
    report_.assign(sentence);
    report_ += "\r\n";
    broadcast(SENTENCES, report_);
}

void DaemonServer::broadcast(Stream stream, std::string_view report) {
    std::vector<Client*>& takers = takers_[stream];
    for (std::size_t i = 0; i < takers.size();) {
        Client* client = takers[i];
        send(*client, report);
        if (i < takers.size() && takers[i] == client) ++i;  // else it went, and the next is at i
    }
}

void DaemonServer::list_takers(Client& client) {
    for (int stream = 0; stream < STREAMS; ++stream) {
        const bool takes = !client.gone && client.takes(static_cast<Stream>(stream));
        if (takes == client.listed[stream]) continue;
        client.listed[stream] = takes;
        std::vector<Client*>& takers = takers_[stream];
        if (takes) takers.push_back(&client);
        else takers.erase(std::find(takers.begin(), takers.end(), &client));
    }
}

bool DaemonServer::send(Client& client, std::string_view text) {
    if (client.queued_size() == 0) {
        const ssize_t sent = ::send(client.fd, text.data(), text.size(), SEND_FLAGS);
        if (sent == static_cast<ssize_t>(text.size())) return true;
        if (sent < 0 && !would_block(errno)) {
            disconnect(client);
            return false;
        }
        // A short write: the rest waits for the socket to drain.
        client.queued.assign(text.substr(sent > 0 ? static_cast<std::size_t>(sent) : 0));
        client.queued_from = 0;
        watch_writes(client, true);
        return true;
    }
    // Something waits already, so the socket is full: the text joins it.
    client.queued.append(text);
    if (client.queued_size() > MAX_QUEUED) {
        disconnect(client);  // it stopped reading
        return false;
    }
    return true;
}

bool DaemonServer::flush(Client& client) {
    while (client.queued_size() > 0) {
        const ssize_t sent =
            ::send(client.fd, client.queued.data() + client.queued_from, client.queued_size(), SEND_FLAGS);
        if (sent < 0) {
            if (would_block(errno)) break;
            disconnect(client);
            return false;
        }
        client.queued_from += static_cast<std::size_t>(sent);
    }
    if (client.queued_size() == 0) {
        client.queued.clear();
        client.queued_from = 0;
        watch_writes(client, false);
    } else if (client.queued_from > client.queued.size() / 2) {
        client.queued.erase(0, client.queued_from);
        client.queued_from = 0;
    }
    return true;
}

void DaemonServer::watch_writes(Client& client, bool writes) {
    if (client.watching_writes == writes) return;
    client.watching_writes = writes;
    epoll_event event{};
    event.events = writes ? EPOLLIN | EPOLLOUT : EPOLLIN;
    event.data.ptr = &client;
    epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, client.fd, &event);
}

void DaemonServer::disconnect(Client& client) {
    if (client.gone) return;
    client.gone = true;
    list_takers(client);
    epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, client.fd, nullptr);
    close(client.fd);
    // Events of this wake-up may still name it: it is freed at the next.
    departed_.splice(departed_.end(), clients_, client.place);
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
