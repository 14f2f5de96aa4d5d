// A downstream program of Trevanqo's typed C++ API, built by the packaging
// tests against an installed prefix (find_package, pkg-config) and against
// the source tree (add_subdirectory).
//
//   read_drive DRIVE.nmea COUNT
//
// It replays the drive into a pseudo-terminal, one line a millisecond, reads
// it with a GPS on that terminal, and prints the first COUNT fixes. Exit 0
// once COUNT fixes arrived, 1 when they did not within 20 seconds.
#include <glib.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <trevanqo/component/gps.h>
#include <trevanqo/component/gps_events.h>

using trevanqo::GPS;
using trevanqo::GPS_Reading;
using trevanqo::Ref;

namespace {

struct Replay {
    std::ifstream drive;
    int receiver_end = -1;
};

gboolean write_next_line(gpointer data) {
    auto* replay = static_cast<Replay*>(data);
    std::string line;
    if (!std::getline(replay->drive, line)) return G_SOURCE_REMOVE;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line += "\r\n";
    if (write(replay->receiver_end, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::perror("read_drive: write");
        std::exit(1);
    }
    return G_SOURCE_CONTINUE;
}

class Counter final : public trevanqo::GPS_Events {
public:
    Counter(int count, GMainLoop* loop) : left_(count), loop_(loop) {}
    void NewReading(Ref<GPS_Reading>& Position) override {
        std::printf("fix %.5f %.5f %.1f knots\n", Position->Latitude(), Position->Longitude(), Position->Speed());
        if (--left_ == 0) g_main_loop_quit(loop_);
    }
    int left() const { return left_; }

private:
    int left_;
    GMainLoop* loop_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: read_drive DRIVE.nmea COUNT\n");
        return 2;
    }
    Replay replay;
    replay.drive.open(argv[1]);
    if (!replay.drive) {
        std::fprintf(stderr, "read_drive: cannot read %s\n", argv[1]);
        return 2;
    }
    int port_end = -1;
    char port_name[256];
    if (openpty(&replay.receiver_end, &port_end, port_name, nullptr, nullptr) != 0) {
        std::perror("read_drive: openpty");
        return 1;
    }
    setenv("TREVANQO_PORT_9", port_name, 1);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    Ref<GPS> gps = GPS::create();
    Ref<Counter> counter(new Counter(std::atoi(argv[2]), loop));
    const std::uint32_t cookie = gps->Advise(*counter);
    gps->CommPort(9);
    gps->Enable();
    if (!gps->Last_Port_Error().empty()) {
        std::fprintf(stderr, "read_drive: %s\n", gps->Last_Port_Error().c_str());
        return 1;
    }
    g_timeout_add(1, write_next_line, &replay);
    g_timeout_add_seconds(20, [](gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; },
                          loop);
    g_main_loop_run(loop);

    gps->Unadvise(cookie);
    gps->Disable();
    g_main_loop_unref(loop);
    close(port_end);
    if (counter->left() > 0) {
        std::fprintf(stderr, "read_drive: %d fixes missing after 20 s\n", counter->left());
        return 1;
    }
    return 0;
}
