// The extension module `trevanqo._trevanqo`: a script host for the
// component. The package `trevanqo` (trevanqo/__init__.py) gives its names
// and adds the typed classes, the event streams and the conversions.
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

constexpr const char* MODULE_DOC = R"(The script host of the package trevanqo: CreateObject, late-bound
proxies (Object, Method), events (connect, Connection), GLib's main loop
(run) and automation errors. Import the package `trevanqo`, which adds the
typed classes GPS and GPS_Reading over these; help(trevanqo) tells the
whole story.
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

    // The module's functions carry their signatures as CPython's builtins
    // do ("name(params)\n--\n\n" opening the docstring), in place of
    // pybind11's line, so that inspect.signature reads them.
    py::options options;
    options.disable_function_signatures();
    module.def("CreateObject", &create_object, py::arg("progid"),
               "CreateObject(progid)\n--\n\n"
               "Creates the class registered under `progid` (\"Trevanqo.GPS\", \"Trevanqo.GPS_Reading\")\n"
               "from the registration stores (the user's, the system's under $XDG_DATA_DIRS, then\n"
               "the one installed beside this module). An object of an interface that a typed\n"
               "class describes comes back as that class (trevanqo.GPS ...), any other as a\n"
               "late-bound trevanqo.Object.");
}
