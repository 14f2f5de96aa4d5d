// Our objects as the runtime's: IDispatch over the layer's late binding,
// with error info, class info and connection points.
#include "automation/connection_point.h"
#include "automation/server.h"
#include "automation/type_info.h"
#include "automation/win32/com_bridge.h"
#include "automation/win32/com_enumerators.h"
#include "automation/win32/com_single_interface.h"
#include "automation/win32/dual_interface.h"
#include "automation/win32/dual_invoke.h"

#include <dispex.h>

#include <atomic>
#include <cstring>
#include <map>
#include <vector>

namespace trevanqo::com {

using automation::Ref;
using automation::Variant;

namespace {

// Both counts feed server_in_use. They are atomic because objects may be made and released on
// different threads, and a plain increment could lose an update there.
std::atomic<long> live_objects{0};
std::atomic<long> server_locks{0};
// Null until set_project runs; while it is null, coclass_of finds no class for an object.
const automation::ProjectDescriptor* served_project = nullptr;

// Asks a ComObject for itself; answered only by this module's objects.
const GUID IID_ThisModuleObject = {0x6c1f0a52, 0x93d4, 0x4b8e, {0x9a, 0x2e, 0x51, 0x7b, 0x0c, 0xd3, 0x48, 0x21}};

// The class of an object, found among the served classes by asking the
// object for each class identifier.
const automation::CoclassInfo* coclass_of(automation::Dispatch& object) {
    // A null answer is an ordinary case: callers then offer no class information, no default
    // source and no connection points.
    if (!served_project) return nullptr;
    for (const automation::ClassDescriptor& c : served_project->classes) {
        void* out = nullptr;
        // The QueryInterface serves only as a test, so the reference it yields is dropped at once.
        // The pointer returned belongs to the project's description, not to the object. If an
        // object answers to several class identifiers, the first in the project's order wins.
        if (!automation::failed(object.QueryInterface(c.coclass->guid, &out)) && out) {
            static_cast<automation::Unknown*>(out)->Release();
            return c.coclass;
        }
    }
    return nullptr;
}

// How a host object is passed a by-reference argument whose value is an
// object. A sink of an event interface gets the form the type library
// declares for it (a by-reference object, VT_BYREF|VT_DISPATCH), which
// sinks that dispatch through the type information require. Any other host
// object, a script's, gets a by-reference VARIANT: its parameter's type is
// unknown here, and a VARIANT lets it store any value.
enum class ObjectByRef { AsVariant, AsDispatch };

// Declared ahead of its definition because Advise below needs it, while the definition needs
// ComObject and HostDispatch.
Ref<automation::Dispatch> object_of_com(IUnknown* object, ObjectByRef by_ref);

// Presents one of the layer's connection points to the runtime. Cookies are the layer's own
// numbers, passed through unchanged in both directions, so this class keeps no table of
// connections.
class ComConnectionPoint final : public SingleInterfaceObject<IConnectionPoint> {
public:
    ComConnectionPoint(IConnectionPointContainer* container, Ref<automation::ConnectionPoint> point)
        : SingleInterfaceObject(IID_IConnectionPoint), container_(container), point_(std::move(point)) {
        // A client may keep the point after releasing the object it came from, so the point holds
        // its container alive. No cycle arises, because ComObject does not store the points it
        // hands out.
        container_->AddRef();
    }

    ::HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
        if (!iid) return E_POINTER;
        automation::Guid ours;
        const automation::HRESULT hr = point_->GetConnectionInterface(&ours);
        if (automation::failed(hr)) return hr;
        *iid = guid_of(ours);
        return S_OK;
    }
    ::HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override {
        if (!out) return E_POINTER;
        container_->AddRef();
        *out = container_;
        return S_OK;
    }
    // The sink is called late-bound through its IDispatch, as a sink of a
    // dispatch interface is.
    ::HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
        if (!sink || !cookie) return E_POINTER;
        *cookie = 0;
        // A sink that is one of this module's objects is unwrapped to its inner object; another
        // one is wrapped in a HostDispatch. An empty result means the sink offers no IDispatch, so
        // events could not be delivered to it.
        Ref<automation::Dispatch> ours = object_of_com(sink, ObjectByRef::AsDispatch);
        if (!ours) return CONNECT_E_CANNOTCONNECT;
        std::uint32_t our_cookie = 0;
        const automation::HRESULT hr = point_->Advise(ours.get(), &our_cookie);
        if (automation::failed(hr)) return hr;
        *cookie = our_cookie;
        return S_OK;
    }
    ::HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
        const automation::HRESULT hr = point_->Unadvise(cookie);
        // Whatever the layer's failure code, the caller sees only CONNECT_E_NOCONNECTION.
        return automation::failed(hr) ? CONNECT_E_NOCONNECTION : S_OK;
    }
    // Each connection's pUnk is the sink's own IUnknown, as it was given.
    ::HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        std::vector<automation::Connection> connections;
        const automation::HRESULT hr = point_->EnumConnections(&connections);
        if (automation::failed(hr)) return hr;
        std::vector<CONNECTDATA> items;
        for (const automation::Connection& c : connections) {
            // com_object_of returns a reference of our own, needed only to ask for IUnknown. It is
            // released straight afterwards, while the reference in identity moves into the list
            // and from there to the enumerator, which releases it.
            IDispatch* sink = com_object_of(c.sink.get());
            IUnknown* identity = nullptr;
            const ::HRESULT asked = sink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
            sink->Release();
            // A sink that will not give its IUnknown is left out, so the enumeration can be
            // shorter than the layer's list.
            if (FAILED(asked)) continue;
            items.push_back(CONNECTDATA{identity, c.cookie});
        }
        *out = enumerate_connections(std::move(items));
        return S_OK;
    }

private:
    ~ComConnectionPoint() override { container_->Release(); }

    IConnectionPointContainer* container_;
    Ref<automation::ConnectionPoint> point_;
};

// Wraps one of the layer's objects for the runtime. Each base brings its own IUnknown part, and
// the single QueryInterface, AddRef and Release here override them all, so every interface shares
// one count. The creator owns the first reference.
class ComObject final : public IDispatch,
                        public ISupportErrorInfo,
                        public IProvideClassInfo2,
                        public IConnectionPointContainer {
public:
    explicit ComObject(Ref<automation::Dispatch> inner) : inner_(std::move(inner)) {
        // The dual face needs inner_ already set, which the member initialiser ensures. Later code
        // tests dual_.vtable to learn whether the object has such a face.
        make_dual_face(dual_, inner_->GetTypeInfo(), static_cast<IDispatch*>(this), inner_.get());
        object_created();
    }

    automation::Dispatch* inner() const { return inner_.get(); }

    // IUnknown
    ::HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown and IDispatch share one pointer. COM compares IUnknown pointers to decide
        // whether two references mean the same object, so this answer must not vary between calls.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *out = static_cast<IDispatch*>(this);
        } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
            *out = static_cast<ISupportErrorInfo*>(this);
        } else if (IsEqualIID(iid, IID_IProvideClassInfo) || IsEqualIID(iid, IID_IProvideClassInfo2)) {
            // IProvideClassInfo2 extends IProvideClassInfo, so one pointer serves both
            // identifiers. They are refused for an object of no served class, as GetClassInfo
            // would have nothing to describe.
            if (!coclass_of(*inner_)) return E_NOINTERFACE;
            *out = static_cast<IProvideClassInfo2*>(this);
        } else if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
            // Used as a yes-or-no test: the temporary Ref gives its reference back at the end of
            // the condition.
            if (!container()) return E_NOINTERFACE;
            *out = static_cast<IConnectionPointContainer*>(this);
        } else if (dual_.vtable && IsEqualIID(iid, guid_of(dual_.info->guid))) {
            *out = &dual_;
        } else if (IsEqualIID(iid, IID_ThisModuleObject)) {
            *out = this;
        } else {
            return E_NOINTERFACE;
        }
        // Each branch that filled *out comes here, so every pointer handed out carries one
        // reference. For IID_ThisModuleObject that pointer is a plain ComObject*, and
        // object_of_com must cast it back to exactly that type, since the bases lie at different
        // offsets.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because references_ is gone once the object is deleted.
        // Reading the member again could also see another thread's change.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // IDispatch
    ::HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = interface_type_info() ? 1 : 0;
        return S_OK;
    }
    ::HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        // The reference that comes with info passes straight to the caller, so no AddRef is needed
        // here.
        ITypeInfo* info = interface_type_info();
        if (!info) return TYPE_E_ELEMENTNOTFOUND;
        *out = info;
        return S_OK;
    }
    ::HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!names || !ids || count == 0) return E_POINTER;
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        // With a description, both the member's name and its argument names can be resolved.
        // Without one, only names[0] is looked up, through the inner object.
        if (const automation::InterfaceInfo* info = inner_->GetTypeInfo()) return ids_of_names(*info, names, count, ids);
        const std::string name = utf8_of(names[0]);
        automation::DISPID id = -1;
        ::HRESULT result = inner_->GetIDsOfNames(name.data(), name.size(), &id);
        ids[0] = id;
        // Without a description, arguments are passed by position only.
        for (UINT i = 1; i < count; ++i) {
            // With three names, ids[1] and ids[2] become DISPID_UNKNOWN and the call reports
            // DISP_E_UNKNOWNNAME, even if names[0] was found. Its identifier still stands in
            // ids[0] for the caller to use.
            ids[i] = DISPID_UNKNOWN;
            result = DISP_E_UNKNOWNNAME;
        }
        return result;
    }
    ::HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                       VARIANT* result, EXCEPINFO* exception, UINT* bad_argument) override;

    // ISupportErrorInfo: every failure of the object's own interface leaves
    // error info; other interfaces are not ours to answer for.
    ::HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
        const automation::InterfaceInfo* info = inner_->GetTypeInfo();
        return info && IsEqualIID(iid, guid_of(info->guid)) ? S_OK : S_FALSE;
    }

    // IProvideClassInfo2
    ::HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const automation::CoclassInfo* coclass = coclass_of(*inner_);
        ITypeLib* library = module_type_library();
        // Needs both the served class and a loaded type library; QueryInterface checked only the
        // class, so this can still fail for lack of a library.
        if (!coclass || !library) return E_FAIL;
        return library->GetTypeInfoOfGuid(guid_of(coclass->guid), out);
    }
    ::HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* out) override {
        if (!out) return E_POINTER;
        *out = GUID_NULL;
        const automation::CoclassInfo* coclass = coclass_of(*inner_);
        // Only the default source interface can be asked for. A class that has none gets the same
        // answer as an unknown kind, with *out left as GUID_NULL.
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID || !coclass || !coclass->default_source) return E_INVALIDARG;
        *out = guid_of(coclass->default_source->guid);
        return S_OK;
    }

    // IConnectionPointContainer
    // The points of the class's source interfaces: its default one.
    ::HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        std::vector<IConnectionPoint*> points;
        const automation::CoclassInfo* coclass = coclass_of(*inner_);
        // An object without a source interface gets an empty enumerator and S_OK, not an error.
        if (coclass && coclass->default_source) {
            IConnectionPoint* point = nullptr;
            // The reference FindConnectionPoint gives passes into the list, and the enumerator
            // releases it in the end.
            if (SUCCEEDED(FindConnectionPoint(guid_of(coclass->default_source->guid), &point)))
                points.push_back(point);
        }
        *out = enumerate_connection_points(std::move(points));
        return S_OK;
    }
    ::HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Only the class's event interface has a point, not IDispatch.
        const automation::CoclassInfo* coclass = coclass_of(*inner_);
        if (!coclass || !coclass->default_source || !IsEqualIID(iid, guid_of(coclass->default_source->guid)))
            return CONNECT_E_NOCONNECTION;
        Ref<automation::ConnectionPointContainer> points = container();
        if (!points) return CONNECT_E_NOCONNECTION;
        // The layer returns the point with a reference already counted for us. adopt takes that
        // one over without adding another, and the Ref then moves into the new ComConnectionPoint.
        automation::ConnectionPoint* point = nullptr;
        const automation::HRESULT hr = points->FindConnectionPoint(our_guid(iid), &point);
        if (automation::failed(hr) || !point) return CONNECT_E_NOCONNECTION;
        Ref<automation::ConnectionPoint> owned = Ref<automation::ConnectionPoint>::adopt(point);
        *out = new ComConnectionPoint(this, std::move(owned));
        return S_OK;
    }

private:
    // Balances object_created in the constructor; without it server_in_use would stay true.
    ~ComObject() { object_destroyed(); }

    // Asks the inner object afresh each time. A failed query and a null pointer both give an empty
    // Ref, so callers need only one test.
    Ref<automation::ConnectionPointContainer> container() const {
        void* out = nullptr;
        if (automation::failed(inner_->QueryInterface(automation::ConnectionPointContainer::iid, &out)) || !out)
            return {};
        return Ref<automation::ConnectionPointContainer>::adopt(static_cast<automation::ConnectionPointContainer*>(out));
    }

    // The type information of the object's default interface, with a
    // reference the caller owns; null without a type library.
    ITypeInfo* interface_type_info() const {
        // Found once for each interface: the library stays loaded.
        static std::map<const automation::InterfaceInfo*, ITypeInfo*> found;
        // The map is keyed by the address of the description, so the lookup relies on an
        // interface's description staying at one place for the life of the module.
        const automation::InterfaceInfo* info = inner_->GetTypeInfo();
        ITypeLib* library = module_type_library();
        if (!info || !library) return nullptr;
        // The map is shared by all ComObjects, so both the search and the insertion happen under
        // the lock.
        const CacheLock lock;
        auto known = found.find(info);
        if (known == found.end()) {
            ITypeInfo* out = nullptr;
            // A failed lookup is stored as null too, so a type missing from the library is
            // searched for only once.
            if (FAILED(library->GetTypeInfoOfGuid(guid_of(info->guid), &out))) out = nullptr;
            known = found.emplace(info, out).first;
        }
        // The map keeps the reference it got from the library; the caller receives an additional
        // one.
        if (known->second) known->second->AddRef();
        return known->second;
    }

    // Names the interface in the error information that Invoke leaves; an object without a
    // description is reported as plain IDispatch.
    GUID interface_id() const {
        const automation::InterfaceInfo* info = inner_->GetTypeInfo();
        return info ? guid_of(info->guid) : IID_IDispatch;
    }

    std::atomic<ULONG> references_{1};
    Ref<automation::Dispatch> inner_;
    // QueryInterface hands out the address of this member as an interface pointer, so it must stay
    // at a fixed place inside the object for as long as the object lives.
    DualFace dual_;
};

// A dual interface is invoked from its description, through its vtable
// (dual_invoke.h). Otherwise the runtime's arguments, last first, go to
// the layer first first: by-reference ones read into variants of ours that
// the call may write, and written back in the caller's own types
// afterwards.
::HRESULT STDMETHODCALLTYPE ComObject::Invoke(DISPID member, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                              VARIANT* result, EXCEPINFO* exception, UINT* bad_argument) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!params) return E_POINTER;
    if (params->cArgs > 0 && !params->rgvarg) return E_POINTER;
    // An object with a dual face leaves here; the checks and conversions below serve only objects
    // without one.
    if (dual_.vtable) return invoke_dual(dual_, member, flags, params, result, exception, bad_argument);
    // A put carries its new value as an argument named DISPID_PROPERTYPUT, the one name accepted
    // here. Named arguments come first in rgvarg, so after the reversal below the new value is the
    // last entry of args.
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (params->cNamedArgs > (put ? 1u : 0u)) return DISP_E_NONAMEDARGS;
    if (params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_NONAMEDARGS;

    const std::size_t count = params->cArgs;
    // Sized once and not resized afterwards: by-reference entries of args refer to elements of
    // values, and a reallocation would leave them dangling.
    std::vector<Variant> values(count);
    std::vector<Variant> args(count);
    // The number of arguments the layer will see. With count 3 and rgvarg[0] marked as missing,
    // the loop below tests rgvarg[0], lowers given to 2, then tests rgvarg[1]. It stops at the
    // first argument really supplied, so a gap in the middle keeps its place.
    std::size_t given = count;
    try {
        for (std::size_t i = 0; i < count; ++i) {
            // Turns the order round: with three arguments, i = 0 reads rgvarg[2] and i = 2 reads
            // rgvarg[0].
            const VARIANT& arg = params->rgvarg[count - 1 - i];
            values[i] = from_com(arg);
            args[i] = (V_VT(&arg) & VT_BYREF) ? Variant::by_ref(values[i]) : values[i];
        }
    } catch (const automation::Error&) {
        return DISP_E_TYPEMISMATCH;
    }
    // A copy from before the call, against which the write-back below finds the arguments the
    // member changed.
    const std::vector<Variant> before = values;
    // Omitted trailing arguments take their defaults.
    while (given > 0 && V_VT(&params->rgvarg[count - given]) == VT_ERROR &&
           V_ERROR(&params->rgvarg[count - given]) == DISP_E_PARAMNOTFOUND)
        --given;

    // The layer's flags have the runtime's values; a put by reference is a
    // put, as the layer's objects hold no values of their own to replace.
    const std::uint16_t our_flags = put ? DISPATCH_PROPERTYPUT : (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET));

    Variant returned;
    // report_error picks up the error the call leaves behind; clearing first keeps an older one
    // from being taken for it.
    automation::clear_error_info();
    const automation::HRESULT hr =
        inner_->Invoke(member, our_flags, args.data(), given, result ? &returned : nullptr);
    if (automation::failed(hr)) {
        if (hr == DISP_E_TYPEMISMATCH && bad_argument) *bad_argument = 0;
        return report_error(hr, interface_id(), exception);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const VARIANT& arg = params->rgvarg[count - 1 - i];
        // An argument passed by value has no storage of the caller's to update, and a by-reference
        // error code is left as it came.
        if (!(V_VT(&arg) & VT_BYREF) || V_VT(&arg) == (VT_BYREF | VT_ERROR)) continue;
        // Only what the call wrote goes back: an object argument written
        // back would reach the caller as a new wrapper, not as itself.
        if (same_value(before[i], values[i])) continue;
        write_by_ref(arg, values[i]);
    }
    if (result) to_com(returned, result);
    return S_OK;
}

// finds names with IDispatchEx::GetDispID when the object offers it (script
// engines' own objects may not implement GetIDsOfNames).
class HostDispatch final : public automation::RefCounted<automation::Dispatch> {
public:
    // Takes its own reference, so the caller may release the one it holds. extended_ keeps the
    // reference from QueryInterface and stays null when the object has no IDispatchEx, which then
    // decides how names are found and members called.
    HostDispatch(IDispatch* object, ObjectByRef by_ref) : object_(object), object_by_ref_(by_ref) {
        object_->AddRef();
        IDispatchEx* extended = nullptr;
        if (SUCCEEDED(object_->QueryInterface(__uuidof(IDispatchEx), reinterpret_cast<void**>(&extended))))
            extended_ = extended;
    }
    ~HostDispatch() override {
        if (extended_) extended_->Release();
        object_->Release();
    }

    automation::HRESULT QueryInterface(const automation::Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        // Only the layer's IDispatch is answered for. The runtime object's other interfaces are
        // reached through object(), not through here.
        if (iid == automation::IID_IDispatch) {
            AddRef();
            *out = static_cast<automation::Dispatch*>(this);
            return 0;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    automation::HRESULT GetIDsOfNames(const char* name, std::size_t length, automation::DISPID* id) override {
        if (!id) return E_POINTER;
        std::wstring wide = wide_of(std::string_view(name, length));
        DISPID found = DISPID_UNKNOWN;
        ::HRESULT hr;
        if (extended_) {
            // GetDispID takes a BSTR, so the name is copied into one and freed after the call. The
            // other branch can pass the wide string's own buffer.
            BSTR text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
            hr = extended_->GetDispID(text, fdexNameCaseInsensitive, &found);
            SysFreeString(text);
        } else {
            LPOLESTR names[] = {wide.data()};
            hr = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &found);
        }
        *id = found;
        // Any failure of the lookup is reported as an unknown name, whatever code the object gave.
        return FAILED(hr) ? DISP_E_UNKNOWNNAME : 0;
    }

    automation::HRESULT Invoke(automation::DISPID member, std::uint16_t flags, Variant* args, std::size_t count,
                               Variant* result) override {
        // values owns the converted arguments; passed is what the callee sees, either bitwise
        // copies of them or pointers into them. So values must keep its size until the call is
        // over, and only values is cleared at the end: clearing passed as well would release the
        // same strings and objects twice.
        std::vector<VARIANT> values(count);
        std::vector<VARIANT> passed(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Last first; a by-reference argument of ours becomes a
            // by-reference VARIANT, read back after the call.
            const std::size_t at = count - 1 - i;
            // The value behind a by-reference argument is converted, not the reference itself.
            // With three arguments, args[0] goes to values[2] and args[2] to values[0].
            to_com(args[i].target(), &values[at]);
            if (args[i].is_by_ref() && object_by_ref_ == ObjectByRef::AsDispatch && V_VT(&values[at]) == VT_DISPATCH) {
                // The callee releases the object and stores its own there.
                VariantInit(&passed[at]);
                // Used only while the argument holds an object. If it holds something else, even a
                // sink gets the by-reference VARIANT of the next branch.
                V_VT(&passed[at]) = VT_BYREF | VT_DISPATCH;
                V_DISPATCHREF(&passed[at]) = &V_DISPATCH(&values[at]);
            } else if (args[i].is_by_ref()) {
                VariantInit(&passed[at]);
                V_VT(&passed[at]) = VT_BYREF | VT_VARIANT;
                V_VARIANTREF(&passed[at]) = &values[at];
            } else {
                // A shallow copy: ownership stays with values[at].
                passed[at] = values[at];
            }
        }
        // The layer passes a put's new value last, so it lands in passed[0], where the runtime
        // expects the argument that this name labels. The variable must outlive both calls below,
        // as params points to it.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{passed.data(), nullptr, static_cast<UINT>(count), 0};
        const WORD com_flags = flags;  // the same values
        if (flags & DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &named;
            params.cNamedArgs = 1;
        }
        VARIANT returned;
        VariantInit(&returned);
        EXCEPINFO exception{};
        // A read without arguments is asked as a property get alone: Wine's
        // JScript objects fail a get that may also be a call (E_FAIL) on a
        // plain value. A member that is a method is then called.
        const bool read = com_flags == (DISPATCH_METHOD | DISPATCH_PROPERTYGET) && count == 0;
        ::HRESULT hr = call(member, read ? WORD{DISPATCH_PROPERTYGET} : com_flags, params, returned, exception);
        // Any failure of the plain get leads to a second call with the original flags. If that
        // fails too, it is the second failure that is reported.
        if (read && FAILED(hr)) {
            VariantClear(&returned);
            exception = EXCEPINFO{};
            hr = call(member, com_flags, params, returned, exception);
        }
        automation::HRESULT outcome = 0;
        if (FAILED(hr)) {
            outcome = take_com_error(hr, &exception);
        } else {
            // from_com can throw an automation::Error. Catching it here turns it into a returned
            // number and lets the clearing below still run. Arguments assigned before the throw
            // keep their new values.
            try {
                for (std::size_t i = 0; i < count; ++i)
                    if (args[i].is_by_ref()) args[i].assign(from_com(values[count - 1 - i]));
                if (result) *result = from_com(returned);
            } catch (const automation::Error& e) {
                automation::set_error_info(e);
                outcome = e.number();
            }
        }
        // This also frees whatever the callee stored through the by-reference pointers, since
        // those point into values.
        for (VARIANT& v : values) VariantClear(&v);
        VariantClear(&returned);
        return outcome;
    }

    // Borrowed: a caller that keeps the pointer must add a reference, as com_object_of does.
    IDispatch* object() const { return object_; }

private:
    ::HRESULT call(DISPID member, WORD flags, DISPPARAMS& params, VARIANT& returned, EXCEPINFO& exception) {
        // The identifier must go back to the interface that gave it: GetIDsOfNames above also
        // prefers IDispatchEx when there is one.
        if (extended_)
            return extended_->InvokeEx(member, LOCALE_USER_DEFAULT, flags, &params, &returned, &exception, nullptr);
        return object_->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &returned, &exception, nullptr);
    }

    IDispatch* object_;
    ObjectByRef object_by_ref_;
    IDispatchEx* extended_ = nullptr;
};

Ref<automation::Dispatch> object_of_com(IUnknown* object, ObjectByRef by_ref) {
    if (!object) return {};
    void* ours = nullptr;
    // One of our own objects coming back is unwrapped, so wrappers do not pile up and the layer
    // sees its original object. The inner object is put into a Ref before com is released, because
    // that release may delete the ComObject and drop the reference it held.
    if (SUCCEEDED(object->QueryInterface(IID_ThisModuleObject, &ours)) && ours) {
        auto* com = static_cast<ComObject*>(ours);
        Ref<automation::Dispatch> inner(com->inner());
        com->Release();
        return inner;
    }
    IDispatch* dispatch = nullptr;
    if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch) return {};
    Ref<automation::Dispatch> host(new HostDispatch(dispatch, by_ref));
    // HostDispatch added its own reference in its constructor, so the one from QueryInterface is
    // given back.
    dispatch->Release();
    return host;
}

}  // namespace

// Either way the caller owns one reference to the result. A HostDispatch yields the object it
// wraps; for one of the layer's own objects each call makes a new ComObject, so two results for
// the same object are different pointers.
IDispatch* com_object_of(automation::Dispatch* object) {
    if (!object) return nullptr;
    // A runtime object that came to us goes back as itself.
    if (auto* host = dynamic_cast<HostDispatch*>(object)) {
        host->object()->AddRef();
        return host->object();
    }
    return new ComObject(Ref<automation::Dispatch>(object));
}

Ref<automation::Dispatch> object_of_com(IUnknown* object) { return object_of_com(object, ObjectByRef::AsVariant); }

::HRESULT report_error(automation::HRESULT number, const GUID& iid, EXCEPINFO* info) {
    // The runtime's own dispatch failures go back as they are.
    const auto bits = static_cast<std::uint32_t>(number);
    // The upper half holds the severity and the facility. DISP_E_TYPEMISMATCH, 0x80020005, masks
    // to 0x80020000 and counts as a dispatch failure; 0x800A0005 masks to 0x800A0000 and is raised
    // as an exception instead.
    const bool dispatch_failure = (bits & 0xFFFF0000u) == 0x80020000u;
    const automation::Error error = automation::take_error_info(number);

    // The error object is set for dispatch failures as well. If it cannot be created, the failure
    // is still returned, only without this description.
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
        std::wstring source = wide_of(error.source());
        std::wstring description = wide_of(error.description());
        create->SetGUID(iid);
        create->SetSource(source.data());
        create->SetDescription(description.data());
        IErrorInfo* error_info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&error_info)))) {
            // SetErrorInfo keeps a reference of its own, so ours is released next.
            SetErrorInfo(0, error_info);
            error_info->Release();
        }
        create->Release();
    }
    if (dispatch_failure) return number;
    // The structure is overwritten without freeing what it held, and its new strings belong to the
    // caller. Zeroing leaves wCode at 0, so scode alone carries the number.
    if (info) {
        *info = EXCEPINFO{};
        info->scode = number;
        info->bstrSource = bstr_of(error.source());
        info->bstrDescription = bstr_of(error.description());
    }
    return DISP_E_EXCEPTION;
}

automation::HRESULT take_com_error(::HRESULT hr, const EXCEPINFO* info) {
    if (hr == DISP_E_EXCEPTION && info) {
        // The copy is shallow, and the deferred fill-in writes into it. The strings freed below
        // are therefore those of the caller's structure too: after this call the caller must
        // neither read nor free them.
        EXCEPINFO filled = *info;
        if (filled.pfnDeferredFillIn) filled.pfnDeferredFillIn(&filled);
        // An object gives its error either as an scode or as a wCode; scode is preferred, and a
        // wCode is first turned into the layer's number.
        const automation::HRESULT number =
            filled.scode ? filled.scode : automation::runtime_error(filled.wCode);
        automation::set_error_info(automation::Error(
            number, utf8_of(filled.bstrSource, static_cast<int>(SysStringLen(filled.bstrSource))),
            utf8_of(filled.bstrDescription, static_cast<int>(SysStringLen(filled.bstrDescription)))));
        SysFreeString(filled.bstrSource);
        SysFreeString(filled.bstrDescription);
        SysFreeString(filled.bstrHelpFile);
        return number;
    }
    // Other failures carry no EXCEPINFO text, so the error is built from the code alone and the
    // code is returned unchanged.
    automation::set_error_info(automation::Error::runtime(hr));
    return hr;
}

// Keeps the address, not a copy, so the descriptor must outlive every object served.
void set_project(const automation::ProjectDescriptor& project) { served_project = &project; }

ITypeLib* module_type_library() {
    // Runs once, even when several threads arrive together. A failure is remembered as null and
    // not retried, and the library is not released, so callers get a borrowed pointer.
    // REGKIND_NONE loads the library without registering it.
    static ITypeLib* library = [] {
        const std::string path = automation::library_path_of(reinterpret_cast<const void*>(&module_type_library));
        ITypeLib* loaded = nullptr;
        if (path.empty() || FAILED(LoadTypeLibEx(wide_of(path).c_str(), REGKIND_NONE, &loaded))) return (ITypeLib*)nullptr;
        return loaded;
    }();
    return library;
}

void object_created() { ++live_objects; }
void object_destroyed() { --live_objects; }
void lock_server(bool lock) { lock ? ++server_locks : --server_locks; }
// Either count is enough: with no live objects but one lock held, the module still counts as in
// use.
bool server_in_use() { return live_objects > 0 || server_locks > 0; }

}  // namespace trevanqo::com
