// trevanqo serve: the receiver's readings for the programs that speak the
// GPS daemon's JSON protocol (cgps, gpspipe, gpxlogger, the Python gps
// module, mapping applications). It creates Trevanqo.GPS as any host does
// (tools/gps_session.h), from the same source options as monitor, and
// serves its events with tools/serve/daemon_server.h:
//
//   NewReading  TPV, mode 2: time (tools/serve/fix_time.h), lat, lon,
//               speed in m/s, track;
//   Unlocked    TPV, mode 1;
//   NoData      nothing;
//   and each sentence the receiver framed, to clients watching "nmea".
//
// It listens on 127.0.0.1:2947 unless --listen names another address, and
// warns when that address is not a loopback one. A replay (the sample
// drive by default) starts when the first client watches, so that the
// client sees it from its start. At its end the server keeps serving, as
// a daemon does: connected clients stay, new ones are greeted, and ?POLL
// answers with the last fix, until SIGINT or SIGTERM.
#include <glib-unix.h>
#include <glib.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "automation/error.h"
#include "automation/late_bound.h"
#include "platform/port_map.h"
#include "tools/command.h"
#include "tools/gps_session.h"
#include "tools/host_loop.h"
#include "tools/options.h"
#include "tools/serve/daemon_server.h"
#include "tools/serve/fix_time.h"
#include "tools/socket_activation.h"
#include "tools/source_options.h"
#include "tools/version.h"

namespace trevanqo::tools {

namespace {

using namespace automation;
using serve::DaemonServer;
using serve::Fix;

constexpr std::string_view DEFAULT_LISTEN = "127.0.0.1:2947";
constexpr double METRES_PER_SECOND_PER_KNOT = 1852.0 / 3600.0;

constexpr std::array<Option, 1> SERVE_OPTIONS{{
    {"listen", 'l', "ADDR:PORT", "listen there (default 127.0.0.1:2947; [::1]:PORT for IPv6)"},
}};
constexpr auto OPTIONS = join_options(SOURCE_OPTIONS, SERVE_OPTIONS);

const Usage USAGE{"serve", "serve [OPTIONS]",
                  "Serves the receiver's readings in the GPS daemon's JSON protocol, for cgps,\n"
                  "gpspipe, gpxlogger, the Python gps module and mapping applications: TPV reports\n"
                  "for NewReading (mode 2) and Unlocked (mode 1), and the receiver's sentences to\n"
                  "clients that watch NMEA. It takes the source options of monitor; with none of\n"
                  "--port, --device, --simulate and --replay it replays the sample drive. A replay\n"
                  "starts when the first client watches; at its end the server keeps serving its\n"
                  "last fix until stopped. --device also takes tcp://HOST:PORT, udp://ADDR:PORT\n"
                  "and gpsd://HOST:PORT. It listens on the loopback only unless --listen names\n"
                  "another address. Exit status: 0 at SIGINT/SIGTERM; 1 when the port, the\n"
                  "replay's input or the listening port fails; 2 for bad arguments.\n",
                  OPTIONS};

struct Options {
    SourceOptions source;
    serve::ListenAddress listen;
};

std::optional<Options> read_options(std::span<char* const> args, int& status) {
    Options o;
    const auto parsed = parse_source_command(USAGE, args, o.source, status);
    if (!parsed) return std::nullopt;
    const std::string_view listen = parsed->value("listen").value_or(DEFAULT_LISTEN);
    auto address = serve::parse_listen_address(listen);
    if (!address) {
        status = bad_argument(USAGE, option_with_value("listen", listen),
                              "must be a numeric ADDR:PORT, as 127.0.0.1:2947 or [::1]:2947");
        return std::nullopt;
    }
    o.listen = *address;
    return o;
}

void notice(const std::string& text) { std::fprintf(stderr, "trevanqo serve: %s\n", text.c_str()); }

std::string now_utc() {
    GDateTime* now = g_date_time_new_now_utc();
    gchar* text = g_date_time_format(now, "%Y-%m-%dT%H:%M:%S.000Z");
    std::string result = text;
    g_free(text);
    g_date_time_unref(now);
    return result;
}

// The component's events as reports.
class Reporter final : public SessionEvents {
public:
    explicit Reporter(DaemonServer& server) : server_(server) {}
    void attach(Dispatch& gps, bool sentences_follow) {
        gps_ = &gps;
        sentences_follow_ = sentences_follow;
    }

    // The receiver hands on a sentence after the events it raised, so the
    // TPV of a reading (or of Unlocked) waits for its sentence: a client watching both gets
    // the RMC line first and then its report, as from the GPS daemon. With
    // no sentence hook a TPV goes out at once.
    void NewReading(const Variant& position) override {
        const ReadingValues r = reading_values(position);
        // The reading's GMT has whole seconds; the fraction comes from the
        // sentence it was decoded from, the last one at this event.
        const std::string sentence = gps_ ? get_property(*gps_, "Last_NMEA_Sentence").string() : std::string();
        publish_pending();
        pending_ = Fix{2, serve::fix_time(r.gmt, sentence), r.latitude, r.longitude,
                       r.speed * METRES_PER_SECOND_PER_KNOT, r.direction};
        if (!sentences_follow_) publish_pending();
    }
    void Unlocked() override {
        publish_pending();
        pending_ = Fix{};
        if (!sentences_follow_) publish_pending();
    }
    void NoData() override {}
    void Sentence(std::string_view sentence) override {
        server_.publish_sentence(sentence);
        publish_pending();
    }

private:
    void publish_pending() {
        if (!pending_) return;
        const Fix fix = std::move(*pending_);
        pending_.reset();
        server_.publish_fix(fix);
    }

    DaemonServer& server_;
    Dispatch* gps_ = nullptr;
    std::optional<Fix> pending_;
    bool sentences_follow_ = false;
};

std::string port_taken_advice(const serve::ListenAddress& listen) {
    std::string advice = "port " + std::to_string(listen.port) + " on " + listen.host + " is taken by another program";
    if (listen.port == 2947)
        advice += " (often the system's GPS daemon: sudo systemctl stop gpsd.socket gpsd)";
    advice += "; stop it, or listen elsewhere with --listen " +
              serve::listen_text({listen.host, static_cast<std::uint16_t>(listen.port == 2948 ? 2949 : 2948)});
    return advice;
}

int serve_main(std::span<char* const> args) {
    int status = 0;
    const std::optional<Options> options = read_options(args, status);
    if (!options) return status;

    HostLoop loop;
    std::unique_ptr<DaemonServer> server;
    std::unique_ptr<GpsSession> session;
    const bool replay = options->source.sample_drive() || !options->source.replay.empty();
    bool started = false;
    auto start = [&] {
        if (started) return;
        started = true;
        session->start([&loop, replay](int s) {
            // A replay that ran to its end leaves the server up: its
            // clients, and those still to come, are not cut off.
            if (replay && s == 0) return notice("the replay ended; still serving its last fix until interrupted");
            loop.stop(s);
        });
        server->set_device(platform::device_for_port(options->source.port));
    };

    // Started by systemd's trevanqo.socket (or systemd-socket-activate),
    // the server listens on the sockets it was given.
    const std::vector<int> inherited = activated_sockets();
    try {
        server = std::make_unique<DaemonServer>(DaemonServer::Config{
            options->listen, TREVANQO_VERSION, "", now_utc(), [&] {
                if (!replay) return;
                try {
                    start();
                } catch (const Error& e) {
                    notice(e.description());
                    loop.stop(1);
                }
            }, inherited});
    } catch (const serve::ListenFailure& failure) {
        if (failure.address_in_use) notice(port_taken_advice(options->listen));
        else notice("cannot listen on " + serve::listen_text(options->listen) + ": " + failure.message);
        return 1;
    }
    const serve::ListenAddress bound{options->listen.host, server->port()};
    if (!server->on_loopback())
        notice("warning: listening on " + serve::listen_text(bound) +
               ", beyond the loopback: anyone who can reach this address can read the receiver's position");
    notice(inherited.empty() ? "listening on " + serve::listen_text(bound)
                             : "listening on the " + std::to_string(inherited.size()) +
                                   " socket(s) of the service manager, port " + std::to_string(server->port()));

    Reporter reporter(*server);
    try {
        session = std::make_unique<GpsSession>(options->source, reporter, notice);
        reporter.attach(session->gps(), session->hands_on_sentences());
        if (replay) notice("the replay starts when the first client watches");
        else start();
        loop.run();
        // What the clients were sent last is theirs before the end (a port
        // that cannot mend); a client that does not read it has a second.
        GMainContext* context = g_main_context_default();
        const gint64 deadline = g_get_monotonic_time() + G_USEC_PER_SEC;
        while (!server->drained() && g_get_monotonic_time() < deadline) g_main_context_iteration(context, FALSE);
    } catch (const Error& e) {
        notice(e.description());
        return 1;
    }
    session.reset();
    return loop.status();
}

const Command serve_command{"serve", "serve readings to GPS daemon clients (cgps, gpspipe, ...)", USAGE, &serve_main};

}  // namespace

}  // namespace trevanqo::tools
