#include "main_loop.h"

#include <glib.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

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

// The SystemExit of a handler, until the loop raises it. Raw, so that no
// destructor runs after the interpreter has gone.
PyObject* pending_exit = nullptr;

// Ends a loop after a dispatch: with a handler's SystemExit, or with the
// exception of a signal's Python handler (KeyboardInterrupt at Ctrl-C).
void throw_if_ended() {
    if (PyObject* exit = std::exchange(pending_exit, nullptr)) {
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exit)), exit);
        Py_DECREF(exit);
        throw py::error_already_set();
    }
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

gint64 deadline_after(double seconds) {
    if (!(seconds >= 0)) throw py::value_error("needs a number of seconds, 0 or more");
    const double limit = 1e6 * 86400 * 365;  // microseconds in a year: "for ever"
    return g_get_monotonic_time() + static_cast<gint64>(std::min(seconds * 1e6, limit));
}

// One pass of the context, waiting until `deadline` at the latest.
void pass(GMainContext* context, gint64 deadline) {
    WakeUp wake_up(context, deadline);
    {
        py::gil_scoped_release release;
        g_main_context_iteration(context, TRUE);
    }
    throw_if_ended();
}

void run(double seconds) {
    const gint64 deadline = deadline_after(seconds);
    GMainContext* context = g_main_context_default();
    do pass(context, deadline);
    while (g_get_monotonic_time() < deadline);
}

void wait(double seconds) { pass(g_main_context_default(), deadline_after(seconds)); }

// Passes over the ready sources in one step at most; more waits for the
// next turn of the other loop, so that its own callbacks are not starved.
constexpr int MAX_DISPATCHES_PER_STEP = 64;

// Dispatches what is ready now and returns (timeout in milliseconds, -1
// for none, and the (descriptor, GIOCondition) pairs) to wait for next.
// Each round is GLib's own cycle of prepare, query, poll, check and
// dispatch, with a poll that does not wait: the caller has already waited.
py::tuple step() {
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context))
        throw std::runtime_error("GLib's default main context is owned by another thread");
    std::vector<GPollFD> fds(8);
    gint timeout = -1;
    gint count = 0;
    for (int round = 0;; ++round) {
        gint priority = 0;
        g_main_context_prepare(context, &priority);
        while ((count = g_main_context_query(context, priority, &timeout, fds.data(),
                                             static_cast<gint>(fds.size()))) > static_cast<gint>(fds.size()))
            fds.resize(static_cast<std::size_t>(count));
        g_poll(fds.data(), static_cast<guint>(count), 0);
        if (!g_main_context_check(context, priority, fds.data(), count)) break;
        g_main_context_dispatch(context);
        try {
            throw_if_ended();
        } catch (...) {
            g_main_context_release(context);
            throw;
        }
        if (round + 1 == MAX_DISPATCHES_PER_STEP) {
            timeout = 0;
            break;
        }
    }
    g_main_context_release(context);
    py::list watched;
    for (gint i = 0; i < count; ++i) watched.append(py::make_tuple(fds[static_cast<std::size_t>(i)].fd,
                                                                    fds[static_cast<std::size_t>(i)].events));
    return py::make_tuple(timeout, watched);
}

// What the asyncio bridge asks to hear after each call into an object.
// Raw, so that no destructor runs after the interpreter has gone.
PyObject* on_call = nullptr;

// Holding the context makes GLib wake it (through its wake-up descriptor,
// which the other loop watches) when another thread attaches a source.
void hold(bool held) {
    GMainContext* context = g_main_context_default();
    if (!held) {
        g_main_context_release(context);
    } else if (!g_main_context_acquire(context)) {
        throw std::runtime_error("GLib's default main context is owned by another thread");
    }
}

}  // namespace

void end_loop_with(const py::error_already_set& exit) {
    if (!pending_exit) pending_exit = exit.value().inc_ref().ptr();
}

void after_call_into_object() {
    // An event the call raised ended in sys.exit(): the call ends with it.
    if (pending_exit) throw_if_ended();
    if (!on_call) return;
    PyObject* result = PyObject_CallNoArgs(on_call);
    if (!result) throw py::error_already_set();
    Py_DECREF(result);
}

void define_main_loop(py::module_& module) {
    {
        py::options options;  // the signature opens the docstring (see module.cpp)
        options.disable_function_signatures();
        module.def("run", &run, py::arg("seconds"),
                   "run(seconds)\n--\n\n"
                   "Runs GLib's default main context for `seconds`, delivering the component's\n"
                   "serial input, heartbeat and events meanwhile; run(0) handles what is ready now.\n"
                   "GLib.MainLoop().run() from python3-gi drives the component just as well.\n"
                   "Ctrl-C ends it with KeyboardInterrupt.");
    }
    module.def("_wait", &wait, py::arg("seconds"),
               "One pass of GLib's default main context, waiting at most `seconds` for an event.");
    module.def("_glib_step", &step,
               "Dispatches what is ready on GLib's default main context, without waiting, and\n"
               "returns (timeout_ms, [(fd, events)]): what to wait for before the next step.");
    module.def("_glib_hold", &hold, py::arg("held"),
               "Acquires (True) or releases (False) GLib's default main context for this thread.");
    module.def(
        "_glib_on_call",
        [](py::object callback) {
            Py_CLEAR(on_call);
            if (!callback.is_none()) on_call = callback.release().ptr();
        },
        py::arg("callback"), "Calls `callback()` after each call into an object; None stops it.");
}

}  // namespace trevanqo::python
