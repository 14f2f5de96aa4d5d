// The GPS daemon protocol server, on the receiver's own GLib main loop.
//
// Its sockets are plain non-blocking descriptors watched through one epoll
// descriptor, which is itself the one descriptor the server adds to the
// loop: a wake-up costs the sockets that are ready, not every connected
// client, and a client that only stays connected costs nothing. A client
// is watched for writing only while its queue holds something.
//
// Nothing here blocks. A report is formatted once and handed to each
// watching client with one send(); what the kernel does not take waits in
// that client's queue and goes as the socket drains. So the receiver's
// thread never waits on a client.
//
// Each client gets VERSION on connect and answers to its commands (see
// daemon_request.h). Reports go to the clients whose watch asks for them:
// TPV with "json", the receiver's sentences with "nmea" (or "raw").
//
// Limits that keep clients from costing the others, or the server:
// - at most `max_clients` clients; one more is sent an ERROR and closed;
// - when the process runs out of descriptors (EMFILE, ENFILE), the server
//   stops accepting for a moment instead of retrying at once, and says so
//   once a second with a count; new clients wait in the kernel's backlog;
// - a client whose queue passes MAX_QUEUED bytes (the kernel's buffer not
//   counted) is not reading, and is disconnected;
// - a command longer than MAX_LINE ends the client, whether its end has
//   come or not;
// - a readiness reads at most a few KiB from one client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <string_view>
#include <vector>

#include "platform/glib_source.h"
#include "tools/serve/daemon_reports.h"
#include "tools/serve/daemon_request.h"

namespace trevanqo::tools::serve {

inline constexpr std::size_t MAX_QUEUED = 256 * 1024;
inline constexpr std::size_t MAX_LINE = 8 * 1024;
inline constexpr std::size_t DEFAULT_MAX_CLIENTS = 256;

struct ListenAddress {
    std::string host;  // numeric, without brackets
    std::uint16_t port = 0;  // 0: the kernel picks one (tests)
};

// "ADDR:PORT" or "[IPV6]:PORT" with a numeric address; nothing otherwise.
std::optional<ListenAddress> parse_listen_address(std::string_view text);
// The address as written back: "127.0.0.1:2947", "[::1]:2947".
std::string listen_text(const ListenAddress& address);

// Whether a numeric address is one of the machine's loopback addresses
// (127.0.0.0/8, ::1); false for the wildcard addresses and for text that
// is no address.
bool is_loopback_address(const std::string& host);

// The listening socket could not be had.
struct ListenFailure {
    std::string message;
    bool address_in_use = false;
};

class DaemonServer {
public:
    struct Config {
        ListenAddress listen;
        std::string release;  // VERSION's release
        DeviceInfo device;    // the receiver's port as clients see it
        // Called when a client's watch first asks for reports, before the
        // server answers it (a replay waits for its first client).
        std::function<void()> first_watch = {};
        std::size_t max_clients = DEFAULT_MAX_CLIENTS;
        // The server's own notices (running out of descriptors), one line each.
        std::function<void(const std::string&)> notice = {};
        // Sockets that already listen (handed over at start, as socket
        // activation does), served instead of listening at `listen`.
        std::vector<int> listening_fds = {};
    };

    // Listens at once; throws ListenFailure.
    explicit DaemonServer(Config config);
    ~DaemonServer();
    DaemonServer(const DaemonServer&) = delete;
    DaemonServer& operator=(const DaemonServer&) = delete;

    // The port listened on (the kernel's choice when the config asked 0).
    std::uint16_t port() const { return port_; }
    bool on_loopback() const { return loopback_; }
    std::size_t client_count() const { return clients_.size(); }
    // Whether every client's queue is empty.
    bool drained() const;
    void set_device(DeviceInfo device) { config_.device = std::move(device); }
    // The receiver's reporting cycle as its fixes show it, for DEVICE's
    // `cycle`.
    void set_cycle(double seconds) { config_.device.cycle = seconds; }

    // A TPV, SKY or GST report to every client watching JSON; the last of
    // each kept for ?POLL.
    void publish_fix(const Fix& fix);
    void publish_sky(const Sky& sky);
    void publish_gst(const Gst& gst);
    // The JSON reports of one epoch, formatted once (each line ended by
    // CR LF: TPV, SKY, GST...), to every client watching JSON, with one
    // send() each.
    void publish_reports(std::string_view lines);
    // One sentence of the receiver (without its line end) to every client
    // watching NMEA.
    void publish_sentence(std::string_view sentence);

private:
    struct Client;
    using Clients = std::list<std::unique_ptr<Client>>;
    enum Stream { REPORTS, SENTENCES, STREAMS };

    void listen_at(const ListenAddress& address);
    void take_listening(int fd);
    void on_ready();
    void accept_waiting();
    void accept_from(int listener);
    void refuse(int fd);
    void pause_accepting(int error);
    void resume_accepting();
    void on_readable(Client& client);
    // Each returns false when the client was disconnected meanwhile.
    bool answer(Client& client, const Request& request);
    bool answer(Client& client, const WatchRequest& watch);
    bool answer(Client& client, const DeviceRequest& device);
    // One report, formatted once, to each client whose watch takes `stream`.
    void broadcast(Stream stream, std::string_view report);
    // Sends what the socket takes and queues the rest; false when the client had to go.
    bool send(Client& client, std::string_view text);
    bool flush(Client& client);
    void watch_writes(Client& client, bool writes);
    // Lists or unlists the client as a taker of each stream, as its watch says.
    void list_takers(Client& client);
    void disconnect(Client& client);
    std::string now_text() const;

    Config config_;
    std::vector<int> listen_fds_;  // one, or those a service manager passed
    int epoll_fd_ = -1;
    platform::GlibSource ready_;    // the epoll descriptor in the loop
    platform::GlibSource backoff_;  // while accepting waits for descriptors
    std::uint16_t port_ = 0;
    bool loopback_ = true;
    Clients clients_;
    Clients departed_;  // disconnected during this wake-up, freed at the next
    // The clients whose watch takes each stream: a report costs its takers,
    // not the clients that are only connected.
    std::vector<Client*> takers_[STREAMS];
    std::optional<Fix> last_fix_;
    std::optional<Sky> last_sky_;
    std::optional<Gst> last_gst_;
    bool watched_ = false;  // first_watch has been called
    std::string report_;    // reused for each publish
    // Running out of descriptors: times since the last notice, and when that was.
    unsigned descriptor_shortages_ = 0;
    std::int64_t last_shortage_notice_us_ = 0;
};

}  // namespace trevanqo::tools::serve
