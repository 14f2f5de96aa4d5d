#include "main_loop.h"

#include <glib.h>

#include <cmath>

namespace trevanqo::python {

namespace py = pybind11;

namespace {

// A timeout source on the default context that marks the end of a run.
class Deadline {
public:
    explicit Deadline(double seconds) : source_(g_timeout_source_new(to_milliseconds(seconds))) {
        g_source_set_callback(source_, &Deadline::expire, &expired_, nullptr);
        g_source_attach(source_, nullptr);
    }
    ~Deadline() {
        g_source_destroy(source_);
        g_source_unref(source_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool expired() const { return expired_; }

private:
    static guint to_milliseconds(double seconds) {
        const double ms = std::ceil(seconds * 1000.0);
        return ms >= G_MAXUINT ? G_MAXUINT : static_cast<guint>(ms);
    }
    static gboolean expire(gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }

    GSource* source_;
    bool expired_ = false;
};

void run(double seconds) {
    if (!(seconds >= 0)) throw py::value_error("run() needs a number of seconds, 0 or more");
    GMainContext* context = g_main_context_default();
    // Even a run of 0 seconds makes one pass, over what is ready now.
    Deadline deadline(seconds);
    while (!deadline.expired()) {
        {
            py::gil_scoped_release release;
            g_main_context_iteration(context, TRUE);
        }
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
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
