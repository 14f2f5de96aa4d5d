// trevanqo_monitor_screenshot OUT.png: the monitor window of a receiver on
// the real Linux platform, receiving the simulator's sentence over a
// pseudo-terminal, captured from the X server (ImageMagick's import) into
// OUT.png. The README's picture is made with it:
//
//   ninja -C build monitor_screenshot      (writes docs/monitor.png)
//
// It runs on a display of its own through scripts/with-xvfb. The window
// shows port 1 open, the sentence in the text box and its reading in the
// value labels, under the C locale's US-style forms. Exits non-zero when a
// step fails or the picture does not have the window's size.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux_platform.h"
#include "receiver/frm_gps.h"
#include "tests/platform/gtk_test_support.h"

namespace {

using namespace trevanqo;
using receiver::Control;

int fail(const std::string& why) {
    std::fprintf(stderr, "trevanqo_monitor_screenshot: %s\n", why.c_str());
    return 1;
}

// Two frames drawn after now: the last text change is on screen.
bool wait_for_paint(GtkWindow* window) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    if (clock == nullptr) return false;
    int painted = 0;
    gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* n) { ++*n; }), &painted);
    gtk_widget_queue_draw(GTK_WIDGET(window));
    bool done = test::run_until([&] { return painted >= 2; });
    g_signal_handler_disconnect(clock, handler);
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: trevanqo_monitor_screenshot OUT.png\n", stderr);
        return 2;
    }
    const std::string out = argv[1];
    setenv("LC_ALL", "C", 1);

    int master = -1, slave = -1;
    char device[256] = {};
    if (openpty(&master, &slave, device, nullptr, nullptr) != 0) return fail("no pseudo-terminal");
    setenv("TREVANQO_PORT_1", device, 1);

    auto receiver = receiver::frmGPS::create(platform::make_linux_platform());
    receiver->Show_GUI();
    receiver->Enable();
    if (!receiver->Last_Port_Error().empty()) return fail("cannot open " + std::string(device) + ": " + receiver->Last_Port_Error());

    GtkWindow* window = test::find_monitor_window();
    if (window == nullptr) return fail("no window (is there a display?)");
    const std::string line = test::checked_simulator_sentence() + "\r\n";
    if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return fail("cannot write to the pseudo-terminal");

    GtkWidget* latitude = test::control_widget(window, Control::txtLatitude);
    bool shown = test::run_until([&] {
        return test::on_screen(window) && std::string(gtk_label_get_text(GTK_LABEL(latitude))) == " 35.7339";
    });
    if (!shown) return fail("the sentence did not reach the window");
    if (!wait_for_paint(window)) return fail("the window did not paint");

    test::Spawned capture({"import", "-window", test::decimal(test::x11_window_id(window)), out});
    if (!test::run_until([&] { return capture.finished(); }, std::chrono::seconds(30)) || !capture.succeeded())
        return fail(capture.command_line() + " failed");

    GError* error = nullptr;
    GdkTexture* picture = gdk_texture_new_from_filename(out.c_str(), &error);
    if (picture == nullptr) return fail(out + ": " + error->message);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    bool right_size = gdk_texture_get_width(picture) == gdk_surface_get_width(surface) &&
                      gdk_texture_get_height(picture) == gdk_surface_get_height(surface);
    g_object_unref(picture);
    if (!right_size) return fail(out + " does not have the window's size");

    receiver->Disable();
    close(slave);
    close(master);
    return 0;
}
