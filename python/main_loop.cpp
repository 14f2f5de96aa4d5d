#include "main_loop.h"

#include <glib.h>

#include <algorithm>

namespace trevanqo::python {

namespace py = pybind11;

namespace {

// Wakes the loop at the end of a run. Its priority is the lowest, so that
// it never takes a turn from a source of the component; the run ends by the
// clock, whether or not this source gets dispatched.
class WakeUp {
public:
    WakeUp(GMainContext* context, gint64 deadline) : source_(g_timeout_source_new(milliseconds_until(deadline))) {
        g_source_set_priority(source_, G_PRIORITY_LOW);
        g_source_set_callback(source_, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
        g_source_attach(source_, context);
    }
    ~WakeUp() {
        g_source_destroy(source_);
        g_source_unref(source_);
    }
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

private:
    static guint milliseconds_until(gint64 deadline) {
        const gint64 ms = (deadline - g_get_monotonic_time() + 999) / 1000;
        return ms <= 0 ? 0 : ms >= G_MAXUINT ? G_MAXUINT : static_cast<guint>(ms);
    }

    GSource* source_;
};

void run(double seconds) {
    if (!(seconds >= 0)) throw py::value_error("run() needs a number of seconds, 0 or more");
    const double limit = 1e6 * 86400 * 365;  // microseconds in a year: "for ever"
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(std::min(seconds * 1e6, limit));
    GMainContext* context = g_main_context_default();
    WakeUp wake_up(context, deadline);
    // At least one pass, so that run(0) handles what is ready now.
    do {
        {
            py::gil_scoped_release release;
            g_main_context_iteration(context, TRUE);
        }
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    } while (g_get_monotonic_time() < deadline);
}

}  // namespace

void define_main_loop(py::module_& module) {
    module.def("run", &run, py::arg("seconds"),
               "run(seconds)\n\n"
               "Runs GLib's default main context for `seconds`, delivering the component's\n"
               "serial input, heartbeat and events meanwhile. GLib.MainLoop().run() from\n"
               "python3-gi drives the component just as well.");
}

}  // namespace trevanqo::python
