// trevanqo serve: the receiver's readings for the programs that speak the
// GPS daemon's JSON protocol (cgps, gpspipe, gpxlogger, the Python gps
// module, mapping applications). It creates Trevanqo.GPS as any host does
// (tools/gps_session.h), from the same source options as monitor, and
// serves its events with tools/serve/daemon_server.h:
//
//   TPV, SKY and GST from the sentences the receiver framed (RMC, GGA,
//   GSA, GSV, VTG, GLL, ZDA, GST of any talker), one set per cycle
//   (tools/serve/nmea_feed.h);
//   and each sentence that passes its checksum, to clients watching "nmea".
//
// It listens on 127.0.0.1:2947 unless --listen names another address, and
// warns when that address is not a loopback one. A replay (the sample
// drive by default) starts when the first client watches, so that the
// client sees it from its start. At its end the server keeps serving, as
// a daemon does: connected clients stay, new ones are greeted, and ?POLL
// answers with the last fix, until SIGINT or SIGTERM.
#include <glib-unix.h>
#include <glib.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "automation/error.h"
#include "automation/late_bound.h"
#include "platform/port_map.h"
#include "platform/settings_text.h"
#include "tools/command.h"
#include "tools/gps_session.h"
#include "tools/host_loop.h"
#include "tools/options.h"
#include "tools/serve/daemon_server.h"
#include "tools/serve/fix_time.h"
#include "tools/serve/nmea_feed.h"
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
// More clients than this would need more descriptors than a process may
// ever have (fs.nr_open's default).
constexpr std::size_t MAX_CLIENTS_LIMIT = 1'000'000;

constexpr std::array<Option, 2> SERVE_OPTIONS{{
    {"listen", 'l', "ADDR:PORT", "listen there (default 127.0.0.1:2947; [::1]:PORT for IPv6)"},
    {"max-clients", 0, "N", "serve at most N clients at once (default 256); one more is refused"},
}};
constexpr auto OPTIONS = join_options(SOURCE_OPTIONS, SERVE_OPTIONS);

const Usage USAGE{"serve", "serve [OPTIONS]",
                  "Serves the receiver's readings in the GPS daemon's JSON protocol, for cgps,\n"
                  "gpspipe, gpxlogger, the Python gps module and mapping applications: TPV, SKY\n"
                  "and GST reports from the receiver's sentences, and the sentences themselves to\n"
                  "clients that watch NMEA. It takes the source options of monitor; with none of\n"
                  "--port, --device, --simulate and --replay it replays the sample drive. A replay\n"
                  "starts when the first client watches; at its end the server keeps serving its\n"
                  "last fix until stopped. --device also takes tcp://HOST:PORT, udp://ADDR:PORT\n"
                  "and gpsd://HOST:PORT. It listens on the loopback only unless --listen names\n"
                  "another address. A client beyond --max-clients gets an ERROR and is closed.\n"
                  "Exit status: 0 at SIGINT/SIGTERM; 1 when the port, the replay's input or the\n"
                  "listening port fails; 2 for bad arguments. Every exit says why on stderr.\n",
                  OPTIONS};

struct Options {
    SourceOptions source;
    serve::ListenAddress listen;
    std::size_t max_clients = serve::DEFAULT_MAX_CLIENTS;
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
    if (const auto max = parsed->value("max-clients")) {
        const auto [end, ec] = std::from_chars(max->data(), max->data() + max->size(), o.max_clients);
        if (max->empty() || ec != std::errc() || end != max->data() + max->size() || o.max_clients == 0 ||
            o.max_clients > MAX_CLIENTS_LIMIT) {
            status = bad_argument(USAGE, option_with_value("max-clients", *max),
                                  "must be a whole number from 1 to " + std::to_string(MAX_CLIENTS_LIMIT));
            return std::nullopt;
        }
    }
    return o;
}

void notice(const std::string& text) { std::fprintf(stderr, "trevanqo serve: %s\n", text.c_str()); }

std::string now_utc() {
    GDateTime* now = g_date_time_new_now_utc();
    gchar* text = g_date_time_format(now, "%Y-%m-%dT%H:%M:%S");
    char millis[16];
    std::snprintf(millis, sizeof millis, ".%03dZ", g_date_time_get_microsecond(now) / 1000);
    std::string result = std::string(text) + millis;
    g_free(text);
    g_date_time_unref(now);
    return result;
}

// The receiver's port as DEVICES describes it, opened now: its path and
// its line settings (the component's default unless --settings gave
// others).
serve::DeviceInfo opened_device(const SourceOptions& source) {
    serve::DeviceInfo device;
    device.path = platform::device_for_port(source.port);
    device.activated = now_utc();
    if (const auto fields = platform::parse_settings_fields(source.settings.empty() ? "4800,N,8,1" : source.settings)) {
        static constexpr char PARITY_LETTERS[] = {'N', 'E', 'O', 'M', 'S'};
        device.bps = fields->baud;
        device.parity = PARITY_LETTERS[static_cast<int>(fields->parity)];
        device.stopbits = fields->stop_bits == platform::StopBits::Two ? 2 : 1;
    }
    return device;
}

// Each client is a descriptor. When --max-clients wants more than the
// soft limit gives, the limit is raised as far as the hard limit lets it;
// what remains short is said, since clients beyond it will wait.
void make_room_for(std::size_t max_clients) {
    constexpr rlim_t OWN_DESCRIPTORS = 64;  // the port, the loop, the registration store, the replay
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = static_cast<rlim_t>(max_clients) + OWN_DESCRIPTORS;
    if (limit.rlim_cur >= wanted) return;
    const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    if (raised > limit.rlim_cur) {
        rlimit more = limit;
        more.rlim_cur = raised;
        if (setrlimit(RLIMIT_NOFILE, &more) == 0) limit = more;
    }
    if (limit.rlim_cur < wanted)
        notice("warning: --max-clients " + std::to_string(max_clients) + " needs more descriptors than the limit of " +
               std::to_string(limit.rlim_cur) + " (ulimit -n): clients beyond about " +
               std::to_string(limit.rlim_cur > OWN_DESCRIPTORS ? limit.rlim_cur - OWN_DESCRIPTORS : 0) +
               " will wait");
}

const char* signal_name(int signal) { return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal"; }

// The reports. The receiver hands on each framed sentence after the events
// it raised; the sentences make the daemon's reports (tools/serve/nmea_feed.h):
// TPV, SKY and GST from every sentence the receiver sends, at full
// precision. A sentence goes to NMEA watchers before the reports its cycle
// closed, as from the GPS daemon. Only an object without the sentence hook
// is served from its events: a two-dimensional TPV from the reading.
class Reporter final : public SessionEvents, nmea::EpochAssembler::Reports {
public:
    explicit Reporter(DaemonServer& server) : server_(server) {}
    void attach(Dispatch& gps, bool sentences_follow) {
        gps_ = &gps;
        sentences_follow_ = sentences_follow;
    }

    void NewReading(const Variant& position) override {
        if (sentences_follow_) return;
        const ReadingValues r = reading_values(position);
        // The reading's GMT has whole seconds; the fraction comes from the
        // sentence it was decoded from, the last one at this event.
        const std::string sentence = gps_ ? get_property(*gps_, "Last_NMEA_Sentence").string() : std::string();
        Fix fix;
        fix.mode = 2;
        fix.time = serve::unix_seconds(r.gmt) + serve::rmc_time_milliseconds(sentence) / 1000.0;
        fix.latitude = r.latitude;
        fix.longitude = r.longitude;
        fix.speed = r.speed * METRES_PER_SECOND_PER_KNOT;
        fix.track = r.direction;
        server_.publish_fix(fix);
    }
    void Unlocked() override {
        if (sentences_follow_) return;
        Fix fix;
        fix.mode = 1;
        server_.publish_fix(fix);
    }
    void NoData() override {}
    void Sentence(std::string_view sentence) override {
        const serve::NmeaFeed::Outcome out = feed_.read(sentence);
        if (out.pass) server_.publish_sentence(out.sentence);
        feed_.assemble(out, *this);
    }

private:
    void gst(const serve::Gst& gst) override { server_.publish_gst(gst); }
    void sky(const serve::Sky& sky) override { server_.publish_sky(sky); }
    void tpv(const Fix& fix) override {
        if (fix.time) learn_cycle(*fix.time);
        server_.publish_fix(fix);
    }

    // The cycle is the shortest time between two fixes, to the hundredth
    // of a second (a 10 Hz receiver's 0.10): a gap in the receiver's
    // reports makes a longer interval, never a shorter one.
    void learn_cycle(double time) {
        if (last_fix_time_) {
            const double interval = std::round((time - *last_fix_time_) * 100.0) / 100.0;
            if (interval > 0 && (!cycle_ || interval < *cycle_)) {
                cycle_ = interval;
                server_.set_cycle(interval);
            }
        }
        last_fix_time_ = time;
    }

    DaemonServer& server_;
    std::optional<double> last_fix_time_;
    std::optional<double> cycle_;
    Dispatch* gps_ = nullptr;
    serve::NmeaFeed feed_;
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

    make_room_for(options->max_clients);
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
            notice(s == 0 ? "stopping: the receiver's source ended"
                          : "stopping with status " + std::to_string(s) + ": the receiver's source failed" +
                                (replay ? " (the replay's input)" : " (its port cannot be opened again)"));
            loop.stop(s);
        });
        server->set_device(opened_device(options->source));
    };

    // Started by systemd's trevanqo.socket (or systemd-socket-activate),
    // the server listens on the sockets it was given.
    const std::vector<int> inherited = activated_sockets();
    try {
        server = std::make_unique<DaemonServer>(DaemonServer::Config{
            .listen = options->listen,
            .release = TREVANQO_VERSION,
            .device = {},
            .first_watch =
                [&] {
                    if (!replay) return;
                    try {
                        start();
                    } catch (const Error& e) {
                        notice("stopping with status 1: " + e.description());
                        loop.stop(1);
                    }
                },
            .max_clients = options->max_clients,
            .notice = notice,
            .listening_fds = inherited,
        });
    } catch (const serve::ListenFailure& failure) {
        if (failure.address_in_use) notice(port_taken_advice(options->listen));
        else notice("cannot listen on " + serve::listen_text(options->listen) + ": " + failure.message);
        notice("stopping with status 1: no listening port");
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
        notice("stopping with status 1: the receiver could not be started");
        return 1;
    }
    session.reset();
    if (loop.stop_signal() != 0)
        notice(std::string("stopping at ") + signal_name(loop.stop_signal()) + ", with " +
               std::to_string(server->client_count()) + " client" + (server->client_count() == 1 ? "" : "s"));
    return loop.status();
}

const Command serve_command{"serve", "serve readings to GPS daemon clients (cgps, gpspipe, ...)", USAGE, &serve_main};

}  // namespace

}  // namespace trevanqo::tools
