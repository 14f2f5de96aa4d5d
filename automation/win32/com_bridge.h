// The bridge between the object layer and the system's automation runtime.
//
// The system's objects stay the object layer's objects; at the boundary
// the bridge converts: an object handed to the runtime is wrapped in a COM
// object (IDispatch, ISupportErrorInfo, IProvideClassInfo2 and, for a class
// that raises events, IConnectionPointContainer), and a runtime object
// handed to us (a host's reading, an event sink) is wrapped in an object of
// the layer's Dispatch interface that calls it through its own IDispatch.
// An object that crosses twice comes back as itself, so the core still
// recognises its own readings. Values become VARIANTs, strings BSTRs, and
// the layer's error info an IErrorInfo (SetErrorInfo) and an EXCEPINFO.
#pragma once

#include <string>
#include <string_view>

#include "automation/class_factory.h"
#include "automation/dispatch.h"
#include "automation/error.h"

// After our own headers: the Windows headers define S_OK, E_FAIL,
// DISPATCH_METHOD and the like as macros, which would rewrite the object
// layer's declarations of the same names.
#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>
#include <olectl.h>

namespace trevanqo::com {

GUID guid_of(const automation::Guid& guid);
automation::Guid our_guid(const GUID& guid);

std::wstring wide_of(std::string_view utf8);
std::string utf8_of(const wchar_t* text, int length = -1);
BSTR bstr_of(std::string_view utf8);

// A value as a VARIANT; `out` is overwritten without being cleared.
void to_com(const automation::Variant& value, VARIANT* out);
// A VARIANT as a value, through any by-reference; types the layer lacks
// (bytes, currency, decimals, 64-bit integers) become Long or Double.
// Throws automation::Error (Type mismatch) for what has no value form.
automation::Variant from_com(const VARIANT& value);
// Writes `value` where a by-reference VARIANT points, in the type it
// points at (a VARIANT target takes the value as it is).
::HRESULT write_by_ref(const VARIANT& by_ref, const automation::Variant& value);
// Whether two values are the same (an object by identity): a by-reference
// argument the call left as it was is not written back, so an object
// argument stays the caller's own object.
bool same_value(const automation::Variant& a, const automation::Variant& b);

// Our object as the runtime's: a new reference the caller owns.
IDispatch* com_object_of(automation::Dispatch* object);
// The runtime's object as ours; our own objects come back unwrapped.
automation::Ref<automation::Dispatch> object_of_com(IUnknown* object);

// The thread's error info after a failing call (`number`): set as the
// runtime's error object for interface `iid`, and written into `info`
// when it is given. Returns what IDispatch::Invoke should answer.
::HRESULT report_error(automation::HRESULT number, const GUID& iid, EXCEPINFO* info);
// A runtime failure (with its EXCEPINFO when it was DISP_E_EXCEPTION) as the
// layer's error info; returns the number the layer reports.
automation::HRESULT take_com_error(::HRESULT hr, const EXCEPINFO* info);

// The classes this server serves, for IProvideClassInfo2 and the type
// information; set when a class object is first asked for.
void set_project(const automation::ProjectDescriptor& project);
// The type library embedded in this module, or null (no reference added).
ITypeLib* module_type_library();

// Held while the bridge's caches (type information, vtables, function
// descriptions) are read or filled: objects of an apartment-threaded
// server live on several threads at once. A slim reader/writer lock, as
// this build's thread model has no std::mutex.
class CacheLock {
public:
    CacheLock() { AcquireSRWLockExclusive(&lock_); }
    ~CacheLock() { ReleaseSRWLockExclusive(&lock_); }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    static inline SRWLOCK lock_ = SRWLOCK_INIT;
};

// Live objects and locks, for DllCanUnloadNow.
void object_created();
void object_destroyed();
void lock_server(bool lock);
bool server_in_use();

}  // namespace trevanqo::com
