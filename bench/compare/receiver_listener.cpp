// bench_compare_receiver --device PATH [--settings S] [--max-seconds N]
//
// The Trevanqo side of the serial-path comparison in bench/compare/run:
// the real receiver on the Linux platform (termios, GLib main loop,
// framing, decoding, events), listening on a device that the script
// writes to, usually a pseudo-terminal's slave. The script takes the time
// of each write; this program takes the time of each NewReading in the
// handler itself, on the same clock (CLOCK_MONOTONIC, which steady_clock
// and Python's time.monotonic_ns both read), and prints one line per event:
//
//   ready                      the port is open (else: error REASON, status 1)
//   R <gmt-ms> <monotonic-ns>  a NewReading: its GMT as milliseconds of the
//                              day, and when the handler ran
//   U <monotonic-ns>           an Unlocked
//   N <monotonic-ns>           a NoData
//   end <framed> <decoded>     the receiver's counts, when the program ends
//
// It ends when its standard input reaches end of file (the script closes
// the pipe, or dies) or after --max-seconds (default 900), whichever comes
// first, so it cannot outlive a failed run by long.
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux_platform.h"
#include "platform/port_map.h"
#include "receiver/frm_gps.h"

namespace {

using namespace trevanqo;
using automation::Ref;

constexpr int LISTEN_PORT = 9;  // any port number; the map points it at the device

struct Options {
    std::string device;
    std::string settings = "115200,N,8,1";
    int max_seconds = 900;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string_view value = argv[i + 1];
        if (name == "--device") {
            o.device = value;
        } else if (name == "--settings") {
            o.settings = value;
        } else if (name == "--max-seconds") {
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), o.max_seconds);
            if (ec != std::errc() || end != value.data() + value.size() || o.max_seconds <= 0) return false;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !o.device.empty();
}

long long monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void append_number(std::string& out, long long v) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Prints each event with the time its handler ran. The time is taken
// first, so the printing is not part of the latency (it is part of the CPU
// time, as gpsd's writing of its reports is part of gpsd's).
class EventStamps final : public receiver::ReceiverEvents {
public:
    void NewReading(Ref<GPS_Reading>& Position) override {
        const long long now = monotonic_ns();
        const double day_fraction = Position->GMT() - std::floor(Position->GMT());
        line_ = "R ";
        append_number(line_, std::llround(day_fraction * 86'400'000.0));
        line_.push_back(' ');
        append_number(line_, now);
        print();
    }
    void Unlocked() override { bare('U'); }
    void NoData() override { bare('N'); }

private:
    void bare(char tag) {
        const long long now = monotonic_ns();
        line_.assign(1, tag);
        line_.push_back(' ');
        append_number(line_, now);
        print();
    }
    void print() {
        line_.push_back('\n');
        std::fwrite(line_.data(), 1, line_.size(), stdout);
        std::fflush(stdout);
    }
    std::string line_;
};

gboolean on_stdin(gint fd, GIOCondition condition, gpointer loop) {
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) return G_SOURCE_CONTINUE;
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

gboolean on_deadline(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs("usage: bench_compare_receiver --device PATH [--settings S] [--max-seconds N]\n", stderr);
        return 2;
    }
    ::setenv(platform::port_variable(LISTEN_PORT).c_str(), options.device.c_str(), 1);

    EventStamps stamps;
    Ref<receiver::frmGPS> receiver = receiver::frmGPS::create(platform::make_linux_platform({.headless = true}));
    receiver->set_events(&stamps);
    receiver->CommPort(LISTEN_PORT);
    receiver->Settings(options.settings);
    receiver->Enable();
    if (!receiver->window().visible(receiver::Control::Button_Disable)) {
        std::printf("error cannot open %s: %s\n", options.device.c_str(), receiver->Last_Port_Error().c_str());
        return 1;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &on_stdin, loop);
    g_timeout_add_seconds(static_cast<guint>(options.max_seconds), &on_deadline, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);

    receiver->set_events(nullptr);
    const receiver::DecodeStatistics& s = receiver->statistics();
    std::printf("end %llu %llu\n", static_cast<unsigned long long>(s.framed),
                static_cast<unsigned long long>(s.decoded));
    return 0;
}
