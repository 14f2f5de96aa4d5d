/*
 * Delivers the events of a component object to the methods of a Python handler. `connect` finds
 * the source's connection point, advises it of an `EventSink` and hands Python a `Connection` to
 * that sink. Events then arrive at the sink's `Invoke`, which takes the GIL, looks up the method
 * and calls it; exceptions stop there. Sink and source keep each other reachable until
 * `disconnect` breaks the link, so dropping the `Connection` alone ends nothing.
 */
#include "events.h"

#include <array>
#include <string_view>

#include "automation/ascii.h"
#include "automation/connection_point.h"
#include "automation/error.h"
#include "errors.h"
#include "main_loop.h"
#include "proxy.h"
#include "python_object.h"
#include "values.h"

namespace trevanqo::python {

using namespace automation;

namespace {

// The events interface __GPS of the type library Trevanqo.
constexpr Guid IID_GPS_EVENTS{0x7D2015B7, 0x600D, 0x4615, {0xB6, 0x96, 0x3C, 0x20, 0x75, 0x3F, 0x9D, 0x77}};

struct Event {
    DISPID id;
    std::string_view name;
};
// The identifiers select the event in `Invoke`; the names serve both `GetIDsOfNames` and the
// lookup on the handler.
constexpr std::array<Event, 3> EVENTS{{{1, "NewReading"}, {2, "Unlocked"}, {3, "NoData"}}};

class EventSink final : public RefCounted<Dispatch> {
public:
    EventSink(py::object handler, Ref<Dispatch> source) : handler_(std::move(handler)), source_(std::move(source)) {}

    void connected(Ref<ConnectionPoint> point, std::uint32_t cookie) {
        point_ = std::move(point);
        cookie_ = cookie;
    }
    bool is_connected() const { return static_cast<bool>(point_); }

    // Needs the GIL.
    void disconnect() {
        // `point_` is set only while connected, so a second call, or one made from inside
        // `Unadvise`, returns here.
        if (!point_) return;
        // The members are emptied before `Unadvise` runs: an event or a nested `disconnect` during
        // that call already finds the sink disconnected.
        Ref<ConnectionPoint> point = std::move(point_);
        Ref<Dispatch> source = std::move(source_);
        py::object handler = std::move(handler_);
        point->Unadvise(cookie_);
        // `point`, `source` and `handler` go here; the source may end with
        // them, even inside one of its own events.
    }

    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IDispatch || iid == IID_GPS_EVENTS) {
            AddRef();
            *out = static_cast<Dispatch*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT GetIDsOfNames(const char* name, std::size_t length, DISPID* id) override {
        if (!id) return E_POINTER;
        for (const Event& e : EVENTS) {
            // Case does not matter: "newreading" yields 1 just as "NewReading" does.
            if (iequals(e.name, std::string_view(name, length))) {
                *id = e.id;
                return S_OK;
            }
        }
        *id = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID id, std::uint16_t, Variant* args, std::size_t count, Variant*) override {
        const Event* event = nullptr;
        for (const Event& e : EVENTS)
            if (e.id == id) event = &e;
        if (!event) return DISP_E_MEMBERNOTFOUND;
        if (count > 0 && !args) return E_POINTER;

        // The main loop releases the GIL while it runs the context, so an event may arrive without
        // it; when the event comes from within a Python call, acquiring it again simply nests.
        py::gil_scoped_acquire gil;
        if (!handler_) return S_OK;  // disconnected while the event was under way
        py::object handler = handler_;  // the handler may disconnect
        py::object method;
        try {
            // The name found may be spelled differently from the event's, so the lookup below uses
            // `name->name`.
            std::optional<Attribute> name = resolve_attribute(handler, event->name);
            if (!name) return S_OK;
            PyObject* found = PyObject_GetAttrString(handler.ptr(), name->name.c_str());
            if (!found) {
                // A handler whose __getattr__ has no method for this event.
                if (name->dynamic && PyErr_ExceptionMatches(PyExc_AttributeError)) {
                    // The Python error must not stay pending once control returns to the
                    // component.
                    PyErr_Clear();
                    return S_OK;
                }
                // Takes over the pending Python error, so that the handlers below sort it like one
                // raised by the method itself.
                throw py::error_already_set();
            }
            method = py::reinterpret_steal<py::object>(found);
            // By value: a handler cannot replace the source's own argument.
            py::tuple call_args(count);
            for (std::size_t i = 0; i < count; ++i) call_args[i] = to_python(args[i].target());
            method(*call_args);
        } catch (py::error_already_set& e) {
            // Ctrl-C and sys.exit() end the loop that delivered the event.
            if (e.matches(PyExc_KeyboardInterrupt)) {
                // Only marks an interrupt as pending; `throw_if_ended` in the main loop picks it
                // up through `PyErr_CheckSignals` after the dispatch.
                PyErr_SetInterrupt();
            } else if (e.matches(PyExc_SystemExit)) {
                end_loop_with(e);
            } else {
                // `method` is still empty if the lookup failed; the report then names the handler.
                e.discard_as_unraisable(method ? method : handler);
            }
        } catch (const std::exception& e) {
            // Nothing but a result code crosses back into the component.
            PyErr_SetString(PyExc_RuntimeError, e.what());
            PyErr_WriteUnraisable(handler.ptr());
        }
        // Success even after an exception in the handler, which has been reported or kept by now.
        return S_OK;
    }

private:
    ~EventSink() override {
        // Without an interpreter the reference is abandoned, as dropping it would run Python code
        // that can no longer run.
        if (!Py_IsInitialized()) {
            handler_.release();
            return;
        }
        py::gil_scoped_acquire gil;
        // Cleared here because members are destroyed after the body, when `gil` has already been
        // released.
        handler_ = py::object();
    }

    py::object handler_;
    Ref<Dispatch> source_;  // the source lives while connected
    Ref<ConnectionPoint> point_;
    std::uint32_t cookie_ = 0;
};

class Connection {
public:
    explicit Connection(Ref<EventSink> sink) : sink_(std::move(sink)) {}
    void disconnect() const { sink_->disconnect(); }
    bool connected() const { return sink_->is_connected(); }

private:
    Ref<EventSink> sink_;
};

Connection connect(const Proxy& source, py::object handler) {
    // An exception kept from an earlier call must not become the cause of an error raised here.
    forget_python_cause();
    Ref<ConnectionPointContainer> container = query_interface<ConnectionPointContainer>(&source.object());
    if (!container) throw host_error(E_NOINTERFACE, "The object raises no events");
    ConnectionPoint* raw = nullptr;
    throw_if_failed(container->FindConnectionPoint(IID_GPS_EVENTS, &raw));
    if (!raw) throw host_error(E_NOINTERFACE, "The object raises no events of __GPS");
    // `FindConnectionPoint` hands over a reference with the pointer, so it is adopted without
    // adding another.
    Ref<ConnectionPoint> point = Ref<ConnectionPoint>::adopt(raw);

    Ref<EventSink> sink(new EventSink(std::move(handler), source.ref()));
    std::uint32_t cookie = 0;
    throw_if_failed(point->Advise(sink.get(), &cookie));
    // Recorded only once `Advise` has succeeded; if it fails, the exception leaves `point_` unset
    // and the local reference to the sink is dropped.
    sink->connected(std::move(point), cookie);
    return Connection(std::move(sink));
}

}  // namespace

void define_events(py::module_& module) {
    // `__exit__` returns None, so an exception raised in a `with` block still propagates after the
    // disconnect.
    py::class_<Connection>(module, "Connection", "A handler connected to an object's events.")
        .def("disconnect", &Connection::disconnect,
             "Stops the events and drops the reference to the source. Calling it again does nothing.")
        .def_property_readonly("connected", &Connection::connected)
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](const Connection& c, py::args) { c.disconnect(); });

    py::options options;  // the signature opens the docstring (see module.cpp)
    options.disable_function_signatures();
    module.def("connect", &connect, py::arg("source"), py::arg("handler"),
               "connect(source, handler)\n--\n\n"
               "Sends the events of `source` (a Trevanqo.GPS) to the handler's methods named after\n"
               "them: NewReading(position), Unlocked(), NoData(). An event the handler has no\n"
               "method for is skipped; an exception in a handler is reported like an unraisable\n"
               "exception and the component goes on, but SystemExit and KeyboardInterrupt end the\n"
               "loop that delivered the event (run(), readings(), asyncio). Returns the Connection, which keeps `source`\n"
               "alive until disconnect().");
}

}  // namespace trevanqo::python
