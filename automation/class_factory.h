// Class factories and the entry points of an in-process server.
//
// A server library exports four functions with C linkage, the same four
// the automation runtime asks of a component library:
//   HRESULT DllRegisterServer(void);
//   HRESULT DllUnregisterServer(void);
//   HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out);
//   HRESULT DllCanUnloadNow(void);
// Each passes its arguments on to the runtime's routine of the same role
// (automation/server.h), adding the library's project descriptor.
#pragma once

#include "requires_cxx20.h"

#include <span>
#include <string_view>

#include "dispatch.h"
#include "type_info.h"
#include "export.h"

namespace trevanqo::automation {

class TREVANQO_API ClassFactory : public Unknown {
public:
    static constexpr Guid iid{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    // A new object of the factory's class, as interface `iid`.
    virtual HRESULT CreateInstance(const Guid& iid, void** out) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~ClassFactory() = default;
};

using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
using DllGetClassObjectFn = HRESULT (*)(const Guid* clsid, const Guid* iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();

// What a server library tells the runtime about itself.
struct ClassDescriptor {
    std::string_view progid;      // "Library.Class"
    const CoclassInfo* coclass;   // name, class identifier, interfaces
    // Creates a new object and hands out interface `iid` of it.
    HRESULT (*create)(const Guid& iid, void** out);
};

struct ProjectDescriptor {
    const LibraryInfo* library;
    std::span<const ClassDescriptor> classes;
    std::string_view threading_model = "Apartment";
    // The server's release, recorded with its registration so that an
    // object layer of another release never loads it.
    std::string_view version = {};
};

}  // namespace trevanqo::automation
