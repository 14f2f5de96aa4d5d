// The IUnknown of the bridge's small COM objects, those that answer one
// interface besides IUnknown (a connection point, a class factory, an
// enumerator): a count of references, deletion with the last one, and the
// module's count of live objects (DllCanUnloadNow) held from creation to
// deletion.
#pragma once

#include <atomic>

#include "automation/win32/com_bridge.h"

namespace trevanqo::com {

template <class Interface>
class SingleInterfaceObject : public Interface {
public:
    ::HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, interface_id_)) {
            AddRef();
            *out = static_cast<Interface*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    explicit SingleInterfaceObject(const IID& interface_id) : interface_id_(interface_id) { object_created(); }
    virtual ~SingleInterfaceObject() { object_destroyed(); }

private:
    const IID& interface_id_;
    std::atomic<ULONG> references_{1};
};

}  // namespace trevanqo::com
