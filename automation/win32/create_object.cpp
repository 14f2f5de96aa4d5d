// Creation by ProgID on Windows: the system registry and CoCreateInstance.
#include "automation/create_object.h"

#include "automation/win32/com_bridge.h"

namespace trevanqo::automation {

Ref<Dispatch> CreateObject(std::string_view progid) {
    const std::wstring name = com::wide_of(progid);
    CLSID clsid;
    // Whatever the lookup's failure, the caller sees CO_E_CLASSSTRING.
    if (FAILED(CLSIDFromProgID(name.c_str(), &clsid))) throw Error::runtime(CO_E_CLASSSTRING);
    IDispatch* object = nullptr;
    const ::HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ::IID_IDispatch, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) throw Error::runtime(hr);
    Ref<Dispatch> ours = com::object_of_com(object);
    // Gives back the reference that CoCreateInstance handed out; from here on `ours` alone keeps
    // the object for the caller.
    object->Release();
    return ours;
}

}  // namespace trevanqo::automation
