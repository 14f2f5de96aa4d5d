// trevanqo monitor: the desktop host. It creates Trevanqo.GPS by ProgID,
// as any host does (tools/gps_session.h), and prints every event as it
// comes.
//
// Events go to stdout, one line each; everything else (notices, hints, the
// reason a port cannot be opened) goes to stderr, so that --format json
// stays machine-readable. It ends when the replay has been read to its
// end, after --count readings, at SIGINT or SIGTERM, or when stdout takes
// no more (a closed pipe ends it as it ends any filter; a failed write is
// reported and exits 1).
#include <glib-unix.h>
#include <glib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "automation/error.h"
#include "automation/late_bound.h"
#include "receiver/four_decimal.h"
#include "tools/command.h"
#include "tools/event_lines.h"
#include "tools/gps_session.h"
#include "tools/host_loop.h"
#include "tools/source_options.h"
#include "tools/standard_output.h"

namespace trevanqo::tools {

namespace {

using namespace automation;

constexpr std::array<Option, 4> MONITOR_OPTIONS{{
    {"format", 'f', "F", "text (default), json or xml: how each event is printed", "text json xml"},
    {"count", 'n', "N", "end after N NewReading events"},
    {"gui", 0, "", "show the receiver's window (default when a display is available)"},
    {"no-gui", 0, "", "no window, even with a display"},
}};
constexpr auto OPTIONS = join_options(SOURCE_OPTIONS, MONITOR_OPTIONS);

const Usage USAGE{"monitor", "monitor [OPTIONS]",
                  "Creates Trevanqo.GPS as any host does and prints every event it raises on stdout,\n"
                  "one line each; notices and hints go to stderr. With none of --port, --device,\n"
                  "--simulate and --replay, it replays the sample drive compiled into the program.\n"
                  "With --device or --port it follows the receiver: while the device is missing or\n"
                  "busy it tries again every 2 s. Exit status: 0 at the end of a replay, after\n"
                  "--count readings or at SIGINT/SIGTERM; 1 when the port or the replay's input\n"
                  "fails or stdout cannot be written; 2 for bad arguments.\n",
                  OPTIONS};

enum class Format { Text, Json, Xml };

struct Options {
    SourceOptions source;
    std::optional<bool> gui;
    Format format = Format::Text;
    unsigned long long count = 0;  // 0: no limit
};

// Empty when the command must not run, with its exit status in `status`.
std::optional<Options> read_options(std::span<char* const> args, int& status) {
    Options o;
    const auto parsed = parse_source_command(USAGE, args, o.source, status);
    if (!parsed) return std::nullopt;
    for (const Arguments::Given& g : parsed->given()) {
        const std::string_view name = g.option->long_name;
        auto bad = [&](std::string_view why) {
            status = bad_argument(USAGE, option_with_value(name, g.value), why);
            return std::nullopt;
        };
        if (name == "gui") {
            o.gui = true;
        } else if (name == "no-gui") {
            o.gui = false;
        } else if (name == "count") {
            const auto [end, ec] = std::from_chars(g.value.data(), g.value.data() + g.value.size(), o.count);
            if (g.value.empty() || ec != std::errc() || end != g.value.data() + g.value.size() || o.count == 0)
                return bad("must be a whole number from 1");
        } else if (name == "format") {
            if (g.value == "text") o.format = Format::Text;
            else if (g.value == "json") o.format = Format::Json;
            else if (g.value == "xml") o.format = Format::Xml;
            else return bad("must be text, json or xml");
        }
    }
    return o;
}

void notice(const std::string& text) { std::fprintf(stderr, "trevanqo monitor: %s\n", text.c_str()); }

std::string local_clock_text() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
    return buf;
}

// A latitude's or longitude's size in the window's four-decimal form (an
// exact tie away from zero), so that the terminal and the window agree;
// the hemisphere letter follows it.
std::string degrees(float v) { return receiver::four_decimal_text(std::fabs(v), automation::LocaleFacts::us()); }

// The component's events, printed as they come. `stop` ends the monitor
// with a status: after --count readings (0), or when stdout fails (1).
class EventPrinter final : public SessionEvents {
public:
    EventPrinter(const Options& options, std::function<void(int)> stop)
        : format_(options.format), count_(options.count), stop_(std::move(stop)) {}

    void NewReading(const Variant& position) override {
        if (stopped_) return;
        if (format_ == Format::Xml) emit("NewReading " + get_property(position, "XML").string());
        else print_reading(reading_values(position));
        if (!stopped_ && count_ != 0 && ++readings_ == count_) stop(0);
    }
    void Unlocked() override { print_bare("Unlocked"); }
    void NoData() override { print_bare("NoData"); }

private:
    void print_reading(const ReadingValues& r) {
        if (format_ == Format::Json) {
            std::string line;
            append_json_new_reading(line, r);
            return emit(std::move(line));
        }
        std::string gmt = iso_utc(r.gmt);
        gmt[10] = ' ';
        gmt.pop_back();
        emit(local_clock_text() + " NewReading " + degrees(r.latitude) + (r.latitude < 0 ? " S, " : " N, ") +
             degrees(r.longitude) + (r.longitude < 0 ? " W, " : " E, ") + shortest(r.speed) +
             " kn, course " + shortest(r.direction) + ", GMT " + gmt);
    }
    void print_bare(std::string_view name) {
        if (stopped_) return;
        if (format_ == Format::Json) {
            std::string line;
            append_json_event(line, name);
            return emit(std::move(line));
        }
        if (format_ == Format::Xml) return emit(std::string(name));
        emit(local_clock_text() + " " + std::string(name));
    }
    void emit(std::string line) {
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stdout);
        if (!output_ok()) stop(report_output_failure(USAGE));
    }
    void stop(int status) {
        stopped_ = true;
        stop_(status);
    }

    Format format_;
    unsigned long long count_;
    unsigned long long readings_ = 0;
    bool stopped_ = false;
    std::function<void(int)> stop_;
};

bool display_available() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

int monitor_main(std::span<char* const> args) {
    int status = 0;
    const std::optional<Options> options = read_options(args, status);
    if (!options) return status;

    HostLoop loop;
    EventPrinter printer(*options, [&loop](int s) { loop.stop(s); });
    try {
        GpsSession session(options->source, printer, notice);
        session.start([&loop](int s) { loop.stop(s); });
        const bool display = display_available();
        // Asked for, the window is missed when it cannot come: say why.
        if (options->gui == true && !display)
            notice("--gui: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "running without it");
        if (options->gui.value_or(display) && display) call_method(session.gps(), "Show_GUI");
        loop.run();
    } catch (const Error& e) {
        notice(e.description());
        return 1;
    }
    if (loop.status() == 0) return finish_output(USAGE);
    return loop.status();
}

const Command monitor_command{"monitor", "show a receiver's events (by default, replay the sample drive)", USAGE,
                              &monitor_main};

}  // namespace

}  // namespace trevanqo::tools
