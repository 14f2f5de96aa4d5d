// The extension module `trevanqo._trevanqo`: a script host for the
// component. The package `trevanqo` (trevanqo/__init__.py) gives its names
// and adds the conversions of dates.
#include <pybind11/pybind11.h>

#include <filesystem>
#include <string>

#include "automation/create_object.h"
#include "automation/server.h"
#include "automation/store_search.h"
#include "errors.h"
#include "events.h"
#include "main_loop.h"
#include "proxy.h"
#include "values.h"

namespace py = pybind11;
using namespace trevanqo::python;

namespace {

constexpr const char* MODULE_DOC = R"(Trevanqo for Python: a script host for the GPS receiver component.

    gps = trevanqo.CreateObject("Trevanqo.GPS")
    gps.CommPort = 3            # TREVANQO_PORT_3=/dev/ttyUSB0 names the device
    gps.Enable()
    where = trevanqo.CreateObject("Trevanqo.GPS_Reading")
    where.Latitude, where.Longitude = 51.5, -0.12

    class Handler:
        def NewReading(self, position):
            print(position.Distance_To(where, trevanqo.Distance_CityBlock))
        def NoData(self):
            print("no data")

    connection = trevanqo.connect(gps, Handler())
    trevanqo.run(60)            # or GLib.MainLoop().run()
    connection.disconnect()

CreateObject(progid) creates a registered class (see `trevanqo register`)
and returns a trevanqo.Object, whose attributes are the object's
properties and methods, by name, as the object layer binds them. Optional
arguments may be left out; keyword arguments go by parameter name. The
by-reference outputs of a reading come back as a tuple:
Relative_Velocity(A) returns (Speed, Direction), and
Relative_Motion_Components(A) returns (Latitude_Rate, Longitude_Rate).

Values: Boolean is bool; Integer and Long are int; Single and Double are
float; a Date comes back as a float day count since 1899-12-30 and takes a
float or a datetime.datetime (naive as it is, aware converted to UTC);
String is str; null and empty come back as None, and None goes in as null.
Any Python object with the right attributes serves as a reading-like
argument (Distance_To, Copy_To, Equals ...): its attributes are got and put
by name, the exact name first, then one that differs only in case; a
missing one fails the call with "Object doesn't support this property or
method" (0x800A01B6).

Failures raise AutomationError, with hresult (signed 32-bit), source and
description; an unknown member raises its subclass MemberNotFoundError,
which is also an AttributeError.

Events reach a handler through connect(). The receiver runs on GLib's
default main context: GLib.MainLoop from python3-gi drives it, and so does
run(seconds). The component is single-threaded: use its objects, and run
the loop, on the thread that created them; handlers run on that thread. NewReading passes the receiver's live reading, the same
object on every event, updated in place by later sentences. Its Position
argument is by reference for hosts of other languages, but a Python
handler cannot replace the live reading through it: assigning to the
handler's parameter changes only the handler's own name. Take a snapshot
with gps.Current_Reading() or position.Copy_To(other).
)";

py::object create_object(const std::string& progid) {
    forget_python_cause();
    return to_python_object(Proxy(trevanqo::automation::CreateObject(progid)));
}

}  // namespace

PYBIND11_MODULE(_trevanqo, module) {
    module.doc() = MODULE_DOC;
    module.attr("__version__") = TREVANQO_VERSION;
    // An installation and a wheel ship a registration store beside the
    // module, naming the server they carry: the classes are created right
    // after installing, with no `trevanqo register`. It comes after the
    // user's and the system's stores, so their registrations win.
    const std::string self = trevanqo::automation::library_path_of(reinterpret_cast<const void*>(&create_object));
    if (!self.empty())
        trevanqo::automation::add_fallback_store(std::filesystem::path(self).parent_path() / "registry.ini");
    init_values();
    define_errors(module);
    define_proxy(module);
    define_events(module);
    define_main_loop(module);

    module.def("CreateObject", &create_object, py::arg("progid"),
               "CreateObject(progid) -> Object\n\n"
               "Creates the class registered under `progid` (\"Trevanqo.GPS\", \"Trevanqo.GPS_Reading\")\n"
               "from the registration stores (the user's, the system's under $XDG_DATA_DIRS, then\n"
               "the one installed beside this module), and returns a late-bound proxy of it.");
}
