// The four entry points of the in-process server library (libtrevanqo.so,
// trevanqo.dll), and nothing else: a linker version script (a module
// definition file on Windows) hides every other symbol.
// Each passes its caller's arguments on to the object layer's routine of
// the same role, adding the library's project descriptor.
#include "automation/server.h"
#include "component/type_library.h"

using trevanqo::automation::Guid;
using trevanqo::automation::HRESULT;

extern "C" {

TREVANQO_SERVER_ENTRY HRESULT TREVANQO_SERVER_CALL DllRegisterServer() {
    // The library's own path, found from the loaded library itself.
    std::string path = trevanqo::automation::library_path_of(reinterpret_cast<const void*>(&DllRegisterServer));
    return trevanqo::automation::server_register(trevanqo::project_descriptor(), path.c_str());
}

TREVANQO_SERVER_ENTRY HRESULT TREVANQO_SERVER_CALL DllUnregisterServer() {
    return trevanqo::automation::server_unregister(trevanqo::project_descriptor());
}

TREVANQO_SERVER_ENTRY HRESULT TREVANQO_SERVER_CALL DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    return trevanqo::automation::server_get_class_object(trevanqo::project_descriptor(), clsid, iid, out);
}

TREVANQO_SERVER_ENTRY HRESULT TREVANQO_SERVER_CALL DllCanUnloadNow() {
    return trevanqo::automation::server_can_unload_now();
}

}  // extern "C"
