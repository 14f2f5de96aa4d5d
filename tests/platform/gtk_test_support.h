// Helpers for the monitor window tests: waiting on the GLib main context,
// finding the window's widgets, and driving the X server from outside with
// real input events (xdotool) and client messages (trevanqo_wm_delete).
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "receiver/window_state.h"

namespace trevanqo::test {

using namespace std::chrono_literals;

// Iterates the default main context until `done` holds or `limit` passes;
// returns `done()`. Never a fixed sleep: it wakes for every event.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);

// The toplevel titled "GPS Monitor", or null.
GtkWindow* find_monitor_window();
// The descendant of `root` whose widget name is `name`, or null.
GtkWidget* find_widget(GtkWidget* root, std::string_view name);
GtkWidget* control_widget(GtkWindow* window, receiver::Control c);

// True once the X server shows the window and GTK has laid it out at its
// size: it can take input.
bool on_screen(GtkWindow* window);
// True once `widget` is mapped and laid out, so a click at its place hits it.
bool ready_for_input(GtkWidget* widget);
// True once GTK has hidden the window and the X server has unmapped it.
bool off_screen(GtkWindow* window);
unsigned long x11_window_id(GtkWindow* window);
// The images of the window's _NET_WM_ICON property, as a window manager
// reads them: 0xAARRGGBB pixels, row by row.
struct IconImage {
    unsigned long width, height;
    std::vector<std::uint32_t> argb;
};
std::vector<IconImage> x11_window_icons(GtkWindow* window);
// The receiver's simulator sentence with the checksum it lacks, so that it
// passes the framing when it arrives over a serial line.
std::string checked_simulator_sentence();

// Decimal digits of `n`, for command lines.
std::string decimal(unsigned long n);

// The centre of a control in window coordinates, from the layout table.
struct Point {
    int x, y;
};
Point centre_of(receiver::Control c);

// A program run beside the main loop, so the window keeps handling the
// events the program causes. Reaped by a GLib child watch.
class Spawned {
public:
    explicit Spawned(std::vector<std::string> argv);
    ~Spawned();
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    bool finished() const { return finished_; }
    bool succeeded() const { return finished_ && succeeded_; }
    const std::string& command_line() const { return command_line_; }

private:
    static void on_exit(GPid pid, int status, gpointer self);
    std::string command_line_;
    bool started_ = false;
    bool finished_ = false;
    bool succeeded_ = false;
    guint watch_ = 0;
};

// xdotool moving the pointer onto `c` of `window` and clicking button 1.
// The pointer comes from the window's corner, so GTK always sees it arrive.
std::vector<std::string> xdotool_click(GtkWindow* window, receiver::Control c);
// xdotool giving `window` the X input focus and pressing `keys` in turn.
std::vector<std::string> xdotool_keys(GtkWindow* window, std::vector<std::string> keys);

}  // namespace trevanqo::test
