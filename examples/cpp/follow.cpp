// follow: print where a GPS receiver is, and how far and in which direction
// a place of our own lies, each time the receiver reports a fix.
//
//   follow DEVICE [COUNT]     e.g. follow /dev/ttyUSB0
//
// It stops after COUNT readings (default: runs until Ctrl-C).
#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <trevanqo/component/gps.h>
#include <trevanqo/component/gps_events.h>

using trevanqo::GPS;
using trevanqo::GPS_Reading;
using trevanqo::Ref;
using trevanqo::Variant;

// The events we want; the others keep GPS_Events' empty handlers.
class Printer final : public trevanqo::GPS_Events {
public:
    Printer(Ref<GPS_Reading> destination, int count, GMainLoop* loop)
        : destination_(std::move(destination)), left_(count), loop_(loop) {}

    void NewReading(Ref<GPS_Reading>& Position) override {
        const Variant there(destination_);
        std::printf("%.5f %.5f  %.1f knots, course %.0f  ->  Raleigh: %.1f miles, bearing %.0f\n",
                    Position->Latitude(), Position->Longitude(), Position->Speed(), Position->Direction(),
                    Position->Distance_To(there, trevanqo::Distance_GreatCircle), Position->Bearing_To(there));
        std::fflush(stdout);
        if (left_ > 0 && --left_ == 0) g_main_loop_quit(loop_);
    }
    void Unlocked() override { std::puts("no fix"); }
    void NoData() override { std::puts("no data from the receiver"); }

private:
    Ref<GPS_Reading> destination_;
    int left_;
    GMainLoop* loop_;
};

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: follow DEVICE [COUNT]\n");
        return 2;
    }
    // Port numbers map to devices; give port 3 the receiver's device.
    setenv("TREVANQO_PORT_3", argv[1], 1);
    const int count = argc > 2 ? std::atoi(argv[2]) : 0;

    Ref<GPS_Reading> raleigh = GPS_Reading::create();
    raleigh->Latitude(35.7796f);
    raleigh->Longitude(-78.6382f);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    Ref<GPS> gps = GPS::create();
    Ref<Printer> printer(new Printer(raleigh, count, loop));
    const std::uint32_t cookie = gps->Advise(*printer);

    gps->CommPort(3);
    gps->Enable();
    if (!gps->Last_Port_Error().empty()) {
        std::fprintf(stderr, "follow: %s\n", gps->Last_Port_Error().c_str());
        return 1;
    }
    g_unix_signal_add(SIGINT, [](gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; }, loop);
    g_main_loop_run(loop);  // the receiver's events arrive here

    gps->Unadvise(cookie);
    gps->Disable();
    g_main_loop_unref(loop);
    return 0;
}
