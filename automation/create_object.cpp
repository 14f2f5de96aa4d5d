/*
 * Turns a ProgID into a live object: the registration yields a library path and class identifier,
 * the library's entry point yields a factory, and the factory yields the dispatch interface. Entry
 * points are remembered by path, so later calls skip the file check and the load.
 */
#include "automation/create_object.h"

#include <dlfcn.h>

#include <map>
#include <string>

#include "automation/class_factory.h"
#include "automation/error.h"
#include "automation/regular_file.h"
#include "automation/store_search.h"

namespace trevanqo::automation {

namespace {

Error module_not_found(const std::string& path, const std::string& reason) {
    return Error(E_MOD_NOT_FOUND, std::string(LIBRARY_SOURCE),
                 "The specified module could not be found: " + path + (reason.empty() ? "" : " (" + reason + ")"));
}

// Loaded server libraries stay loaded for the life of the process: they
// register main-loop sources and toolkit types that cannot be unloaded.
DllGetClassObjectFn load_server(const std::string& path) {
    // Only successful loads are entered, so a path that failed is tried again on the next call.
    static std::map<std::string, DllGetClassObjectFn> loaded;
    if (auto it = loaded.find(path); it != loaded.end()) return it->second;
    // dlopen would block on a FIFO and read a device without end.
    if (const auto why = why_not_regular_file(path)) throw module_not_found(path, *why);
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the entry points, named alike in every server, out of the global scope.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message once read, so a second call would return null.
        const char* why = dlerror();
        throw module_not_found(path, why ? why : "");
    }
    auto entry = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    if (!entry) throw module_not_found(path, "it exports no DllGetClassObject");
    loaded.emplace(path, entry);
    return entry;
}

}  // namespace

Ref<Dispatch> CreateObject(std::string_view progid) {
    std::optional<ClassRegistration> registration = find_registered_class(progid);
    if (!registration) {
        const Error standard = Error::runtime(CO_E_CLASSSTRING);
        throw Error(standard.number(), standard.source(),
                    standard.description() + ": " + std::string(progid) + " is not registered for this user in " +
                        RegistrationStore::default_path().string() + "; run `trevanqo register`");
    }

    DllGetClassObjectFn get_class_object = load_server(registration->server);
    void* raw = nullptr;
    throw_if_failed(get_class_object(&registration->clsid, &ClassFactory::iid, &raw));
    // adopt takes over the reference the server handed out; the factory is then released on return
    // or throw.
    Ref<ClassFactory> factory = Ref<ClassFactory>::adopt(static_cast<ClassFactory*>(raw));
    void* object = nullptr;
    throw_if_failed(factory->CreateInstance(IID_IDispatch, &object));
    // A success code with a null object becomes an error, so callers never receive an empty
    // reference.
    if (!object) throw Error::runtime(E_NOINTERFACE);
    return Ref<Dispatch>::adopt(static_cast<Dispatch*>(object));
}

}  // namespace trevanqo::automation
