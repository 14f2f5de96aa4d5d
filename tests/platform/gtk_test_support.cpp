/*
 * Lets window tests act on a GTK window from outside and wait for the result. Layout positions
 * become pixel coordinates and then xdotool arguments, which a Spawned runs as a separate program.
 * Its exit, like the GTK events it causes, is noticed only while the default main context runs, so
 * callers wait with run_until. The visibility checks compare GTK's own view with the X server's
 * answer, because the two change at different moments.
 */
#include "tests/platform/gtk_test_support.h"

#include <charconv>

#include "receiver/frm_gps.h"
#include "receiver/nmea_checksum.h"

// Last: Xlib's macros (Bool, None, Status) would break the headers above.
#include <gdk/x11/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace trevanqo::test {

using receiver::Control;

// The condition is tested before each iteration and once more at the end, so one that comes true
// in the last iteration still counts. It may be called many times and should have no side effects.
// The 20 ms tick means an idle loop overshoots the limit by about that much at most.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // A periodic wake-up bounds each blocking iteration, so the deadline is
    // seen even when nothing else happens.
    guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    return done();
}

// Returns the first toplevel with the receiver's caption, or null. The list model hands out a new
// reference, which is dropped at once, so the result is borrowed and valid only while GTK keeps
// the window.
GtkWindow* find_monitor_window() {
    GListModel* toplevels = gtk_window_get_toplevels();
    GtkWindow* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && found == nullptr; ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        const char* title = gtk_window_get_title(window);
        if (title != nullptr && std::string_view(title) == receiver::WINDOW_CAPTION) found = window;
        g_object_unref(window);
    }
    return found;
}

// Searches depth first, the root included, and returns null when no widget has the name.
GtkWidget* find_widget(GtkWidget* root, std::string_view name) {
    if (name == gtk_widget_get_name(root)) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr;
         child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = find_widget(child, name)) return found;
    return nullptr;
}

GtkWidget* control_widget(GtkWindow* window, Control c) {
    return find_widget(GTK_WIDGET(window), receiver::layout_of(c).name);
}

namespace {

// What the X server says of the window, asked with a round trip.
int x11_map_state(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    // A window that is not realized has no surface, and counts as unmapped.
    if (surface == nullptr) return IsUnmapped;
    GdkDisplay* display = gdk_surface_get_display(surface);
    XWindowAttributes attributes{};
    // The window may already be gone on the server. Without the trap, the resulting X error would
    // by default end the whole test process; with it, the call just returns zero.
    gdk_x11_display_error_trap_push(display);
    Status ok = XGetWindowAttributes(gdk_x11_display_get_xdisplay(display),
                                     gdk_x11_surface_get_xid(surface), &attributes);
    gdk_x11_display_error_trap_pop_ignored(display);
    return ok != 0 ? attributes.map_state : IsUnmapped;
}

}  // namespace

// GDK calls a surface mapped as soon as it asks for the map, and the first
// size is 1x1 until the configure; so ask the server, and wait for GTK's
// own allocation at the surface's size.
bool on_screen(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    return gtk_widget_get_mapped(GTK_WIDGET(window)) && surface != nullptr &&
           gdk_surface_get_width(surface) > 1 &&
           gtk_widget_get_width(GTK_WIDGET(window)) == gdk_surface_get_width(surface) &&
           x11_map_state(window) == IsViewable;
}

// A widget that has just become visible has no size until GTK's next layout, and a click sent
// before then could miss it.
bool ready_for_input(GtkWidget* widget) {
    return gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0 && gtk_widget_get_height(widget) > 0;
}

// GTK drops its mapped flag before the server has handled the unmap, so both are asked. A window
// without a surface also passes.
bool off_screen(GtkWindow* window) {
    return !gtk_widget_get_mapped(GTK_WIDGET(window)) && x11_map_state(window) == IsUnmapped;
}

// Needs a realized window on an X11 display, as there is no surface to ask before that.
unsigned long x11_window_id(GtkWindow* window) {
    return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
}

std::vector<IconImage> x11_window_icons(GtkWindow* window) {
    Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(window)));
    Atom net_wm_icon = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<IconImage> icons;
    // The length is counted in 32-bit units, so this reads up to 4 MiB. A window without the
    // property gives success with null data, and so an empty list.
    if (XGetWindowProperty(display, x11_window_id(window), net_wm_icon, 0, 1 << 20, False, XA_CARDINAL,
                           &type, &format, &count, &remaining, &data) != Success ||
        data == nullptr)
        return icons;
    // Format 32 properties arrive as longs, whatever their size.
    const auto* words = reinterpret_cast<const unsigned long*>(data);
    // The property is a run of images, each a width, a height and then its pixels. A 16 by 16 icon
    // takes 2 + 256 = 258 words, so the next one starts at word 258. An image cut short at the end
    // is left out.
    for (unsigned long i = 0; i + 2 <= count;) {
        IconImage icon{words[i], words[i + 1], {}};
        if (i + 2 + icon.width * icon.height > count) break;
        for (unsigned long p = 0; p < icon.width * icon.height; ++p)
            icon.argb.push_back(static_cast<std::uint32_t>(words[i + 2 + p]));
        i += 2 + icon.width * icon.height;
        icons.push_back(std::move(icon));
    }
    XFree(data);
    return icons;
}

std::string checked_simulator_sentence() {
    std::string_view sentence = receiver::frmGPS::SIMULATOR_SENTENCE;
    // Takes the text between the dollar sign and the last asterisk: with the asterisk at index 3,
    // two characters from index 1. Whatever checksum follows is replaced by the computed one, high
    // digit first, so 0x4B becomes 4B. No line end is added; callers append it.
    std::string_view body = sentence.substr(1, sentence.rfind('*') - 1);
    constexpr char hex[] = "0123456789ABCDEF";
    std::uint8_t sum = receiver::nmea_xor(body);
    return '$' + std::string(body) + '*' + hex[sum >> 4] + hex[sum & 15];
}

std::string decimal(unsigned long n) {
    // The largest 64-bit value has 20 digits, so the conversion always fits.
    char digits[24];
    return {digits, std::to_chars(digits, digits + sizeof digits, n).ptr};
}

Point centre_of(Control c) {
    const receiver::ControlLayout& layout = receiver::layout_of(c);
    int left = layout.left + layout.width / 2;
    int top = layout.top + layout.height / 2;
    // A control inside a container is placed relative to it, so the container's corner is added.
    // With left 600, width 300 and a container at 150, the centre is at 900 twips, which the
    // return converts to pixels.
    if (!layout.in_window) {
        left += receiver::layout_of(layout.container).left;
        top += receiver::layout_of(layout.container).top;
    }
    return {left / receiver::TWIPS_PER_PIXEL, top / receiver::TWIPS_PER_PIXEL};
}

Spawned::Spawned(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv) {
        // These pointers refer to the strings in argv, a copy owned by this constructor, which
        // lives until the spawn has returned.
        args.push_back(a.data());
        command_line_ += (command_line_.empty() ? "" : " ") + a;
    }
    args.push_back(nullptr);
    GPid pid{};
    GError* error = nullptr;
    // The child must not be reaped by GLib here, or the watch below could not collect its exit
    // status.
    started_ = g_spawn_async(nullptr, args.data(), nullptr,
                             GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                             nullptr, &pid, &error);
    if (!started_) {
        command_line_ += std::string(" (cannot start: ") + error->message + ")";
        g_error_free(error);
        // A program that did not start counts as finished, so waiting callers stop at once and can
        // show the reason from the command line text.
        finished_ = true;
        return;
    }
    watch_ = g_child_watch_add(pid, &Spawned::on_exit, this);
}

Spawned::~Spawned() {
    // A program still running at a failed assertion: wait for it, bounded,
    // so that its watch never outlives this object.
    if (!finished_) run_until([this] { return finished_; });
    if (!finished_) g_source_remove(watch_);
}

// Runs from the main loop, after which GLib removes the watch itself. That is why the destructor
// removes it only when the program has not finished. Success means exit code 0; a death by signal
// is a failure.
void Spawned::on_exit(GPid pid, int status, gpointer self) {
    auto* spawned = static_cast<Spawned*>(self);
    spawned->finished_ = true;
    spawned->succeeded_ = g_spawn_check_wait_status(status, nullptr);
    g_spawn_close_pid(pid);
}

std::vector<std::string> xdotool_click(GtkWindow* window, Control c) {
    Point p = centre_of(c);
    std::string id = decimal(x11_window_id(window));
    // The first move, to 1,1, makes the second a real motion even if the pointer already rests on
    // the button from an earlier click.
    return {"xdotool", "mousemove", "--window", id, "1", "1",
            "mousemove", "--window", id, decimal(p.x), decimal(p.y), "click", "1"};
}

std::vector<std::string> xdotool_keys(GtkWindow* window, std::vector<std::string> keys) {
    // Focus comes first, since key events go to the focused window.
    std::vector<std::string> argv = {"xdotool", "windowfocus",
                                     decimal(x11_window_id(window)), "key", "--delay", "20"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return argv;
}

}  // namespace trevanqo::test
