// The GPS daemon protocol server: a GSocketService on the receiver's own
// GLib main loop, and every connected client on that loop too. Nothing
// here blocks: sockets are non-blocking, a report is written at once as
// far as the kernel takes it and the rest waits in the client's queue,
// sent as the socket drains. So the receiver's thread never waits on a
// client.
//
// Each client gets VERSION on connect and answers to its commands (see
// daemon_request.h). Reports go to the clients whose watch asks for them:
// TPV with "json", the receiver's sentences with "nmea" (or "raw").
//
// Limits that keep one client from costing the others:
// - a client whose queue passes MAX_QUEUED bytes (the kernel's buffer not
//   counted) is not reading, and is disconnected;
// - a command line longer than MAX_LINE ends the client, whether its line
//   end has come or not;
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

#include <gio/gio.h>

#include "tools/serve/daemon_reports.h"

namespace trevanqo::tools::serve {

inline constexpr std::size_t MAX_QUEUED = 256 * 1024;
inline constexpr std::size_t MAX_LINE = 8 * 1024;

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
        std::string release;    // VERSION's release
        std::string device;     // the receiver's port as clients see it
        std::string activated;  // when it was opened, ISO 8601 UTC
        // Called when a client's watch first asks for reports, before the
        // server answers it (a replay waits for its first client).
        std::function<void()> first_watch = {};
        // Listening sockets a service manager passed (socket activation):
        // served in place of binding `listen`.
        std::vector<int> inherited_sockets = {};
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
    void set_device(std::string device) { config_.device = std::move(device); }

    // A TPV report to every client watching JSON; kept for ?POLL.
    void publish_fix(const Fix& fix);
    // One sentence of the receiver (without its line end) to every client
    // watching NMEA.
    void publish_sentence(std::string_view sentence);

private:
    struct Client;

    void adopt_sockets();
    static gboolean on_incoming(GSocketService* service, GSocketConnection* connection, GObject* source,
                                gpointer self);
    void accept(GSocketConnection* connection);
    void on_readable(Client& client);
    void on_writable(Client& client);
    // Returns false when the client was disconnected meanwhile.
    bool answer(Client& client, std::string_view line);
    // Queues and sends what the socket takes; false when the client had to go.
    bool send(Client& client, std::string_view text);
    bool flush(Client& client);
    void disconnect(Client& client);
    std::string now_text() const;

    Config config_;
    GSocketService* service_ = nullptr;
    std::uint16_t port_ = 0;
    bool loopback_ = true;
    std::list<std::unique_ptr<Client>> clients_;
    std::optional<Fix> last_fix_;
    bool watched_ = false;  // first_watch has been called
    std::string report_;  // reused for each publish
};

}  // namespace trevanqo::tools::serve
