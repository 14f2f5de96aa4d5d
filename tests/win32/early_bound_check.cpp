// early_bound_check PATH\trevanqo.dll: the dual interfaces' vtables, called
// the way an early-bound client calls them: each function found in the
// type library embedded in the DLL (its slot offset), and called through
// that slot with DispCallFunc, as the runtime calls a vtable from type
// information. The answers must equal those of IDispatch::Invoke, typed
// by-reference outputs included, and a failure must come back as its
// number with the runtime's error object. Also the class information
// (IProvideClassInfo2) and DllCanUnloadNow's answers.
#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>
#include <ocidl.h>

#include <string>
#include <vector>

#include "check.h"

namespace {

using trevanqo::win32_test::Case;

// Compares two ways of calling the same COM objects: through vtable slots found in the type
// library, and by name through IDispatch. Objects come straight from the DLL's exported class
// factory entry, and the type library is loaded from the same path without being registered. Early
// finds a slot's offset and calls it, invoke makes the late-bound call, and the cases check that
// both give the same answers. The path and the library are globals that wmain must set before a
// case runs. The unloading case comes last and needs every earlier case to have released its
// objects.
const CLSID CLSID_GPS = {0xFD2DF9A5, 0x4ADA, 0x4173, {0xA8, 0xD2, 0xA1, 0x24, 0x6D, 0x84, 0xF0, 0xA6}};
const CLSID CLSID_GPS_Reading = {0xF4BB6DEB, 0xB3B0, 0x4522, {0x88, 0x9E, 0xC7, 0xBE, 0xCB, 0xAF, 0xCC, 0x07}};

// The event interface that class_info expects the GPS class, and only that class, to name as its
// default source.
const IID IID_GPS_Events = {0x7D2015B7, 0x600D, 0x4615, {0xB6, 0x96, 0x3C, 0x20, 0x75, 0x3F, 0x9D, 0x77}};

std::wstring server_path;
// Owned by wmain, which releases it after the last case; each Early reads its type information
// from it.
ITypeLib* library = nullptr;

// The DLL is loaded at the first call and never freed, so its code stays mapped for the whole run,
// whatever DllCanUnloadNow answers.
HMODULE server_module() {
    static HMODULE server = LoadLibraryW(server_path.c_str());
    return server;
}

// Returns a reference that the caller must release, or null when the export is missing or the DLL
// refuses the class.
IClassFactory* factory_of(REFCLSID clsid) {
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(server_module(), "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    if (!get || FAILED(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return nullptr;
    return factory;
}

// The factory is needed only to make the object and is released at once. The caller owns the one
// reference returned; null means that creation failed.
IDispatch* create(REFCLSID clsid) {
    IClassFactory* factory = factory_of(clsid);
    if (!factory) return nullptr;
    IDispatch* object = nullptr;
    factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object));
    factory->Release();
    return object;
}

// An object's default interface as the library describes it, queried from
// the object: its vtable is the one an early-bound client gets.
struct Early {
    // Both pointers are references owned by this struct. The face stays null when the object does
    // not answer to the library's interface.
    IUnknown* face = nullptr;
    ITypeInfo* info = nullptr;

    Early(IDispatch* object, REFCLSID clsid) {
        ITypeInfo* coclass = nullptr;
        HREFTYPE ref = 0;
        // Goes from the class to the first interface it lists, index 0, and on to that interface's
        // own description, which supplies the IID queried below.
        if (FAILED(library->GetTypeInfoOfGuid(clsid, &coclass)) || FAILED(coclass->GetRefTypeOfImplType(0, &ref)) ||
            FAILED(coclass->GetRefTypeInfo(ref, &info)))
            return;
        coclass->Release();
        TYPEATTR* attr = nullptr;
        info->GetTypeAttr(&attr);
        // The IID is read out of attr, so attr may be released only after this query.
        object->QueryInterface(attr->guid, reinterpret_cast<void**>(&face));
        info->ReleaseTypeAttr(attr);
    }
    ~Early() {
        if (face) face->Release();
        if (info) info->Release();
    }

    // The slot offset of a function, from the library.
    long slot(const wchar_t* name, INVOKEKIND kind) const {
        MEMBERID id = MEMBERID_NIL;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        // A name alone does not settle the slot: a property's get and put share one member id, and
        // the loop below tells them apart by their kind.
        if (FAILED(info->GetIDsOfNames(names, 1, &id))) return -1;
        TYPEATTR* attr = nullptr;
        info->GetTypeAttr(&attr);
        long offset = -1;
        for (UINT i = 0; i < attr->cFuncs && offset < 0; ++i) {
            FUNCDESC* f = nullptr;
            info->GetFuncDesc(i, &f);
            // oVft is a byte offset into the vtable, the form in which DispCallFunc takes it. The
            // loop ends at the first match, and -1 is left when there is none.
            if (f->memid == id && f->invkind == kind) offset = f->oVft;
            info->ReleaseFuncDesc(f);
        }
        info->ReleaseTypeAttr(attr);
        return offset;
    }

    // Calls the function through its slot with pointer arguments.
    HRESULT call(const wchar_t* name, INVOKEKIND kind, std::vector<void*> pointers) const {
        const long offset = slot(name, kind);
        if (!face || offset < 0) return E_UNEXPECTED;
        // Sized once and never grown, since args keeps the addresses of its elements.
        std::vector<VARIANT> values(pointers.size());
        std::vector<VARIANTARG*> args;
        // Each argument is declared as a by-reference value, so the pointer itself is passed,
        // whatever it points to; the byte type is only a label. ETE, for example, gets four
        // pointers: the other reading, the time, the metric and the place for its answer.
        std::vector<VARTYPE> types(pointers.size(), VT_BYREF | VT_UI1);
        for (std::size_t i = 0; i < pointers.size(); ++i) {
            VariantInit(&values[i]);
            V_VT(&values[i]) = VT_BYREF | VT_UI1;
            V_BYREF(&values[i]) = pointers[i];
            args.push_back(&values[i]);
        }
        VARIANT result;
        VariantInit(&result);
        // VT_ERROR is the return type of the called function, so its HRESULT arrives in result.
        // The HRESULT of DispCallFunc itself says only whether the call could be made, and is
        // returned first if it failed.
        const HRESULT hr = DispCallFunc(face, offset, CC_STDCALL, VT_ERROR, static_cast<UINT>(pointers.size()),
                                        types.data(), args.data(), &result);
        if (FAILED(hr)) return hr;
        return V_ERROR(&result);
    }
};

// Takes the arguments in the order they are written in a call. The caller owns the result and must
// clear it if it holds a string or an object.
VARIANT invoke(IDispatch* object, const wchar_t* name, WORD flags, std::vector<VARIANT> args_first_first) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    // DISPPARAMS wants the last argument first, so {a, t, m} is passed on as m, t, a.
    std::vector<VARIANT> args(args_first_first.rbegin(), args_first_first.rend());
    // A property put must name its new value with this reserved id; other calls pass no named
    // arguments.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr, static_cast<UINT>(args.size()),
                      flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    VARIANT result;
    VariantInit(&result);
    object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, nullptr, nullptr);
    return result;
}

// A Double on purpose: the late-bound side must convert it for a property such as Latitude, whose
// slot takes a Single.
VARIANT number(double value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_R8;
    V_R8(&v) = value;
    return v;
}
// Borrows the object without AddRef. Such a variant must not be cleared, or the caller's reference
// would be released with it.
VARIANT object_value(IDispatch* object) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = object;
    return v;
}
// Works on its own copy and converts it to a Single, the type the slots write, so that the two
// answers can be compared exactly.
float single_of(VARIANT v) {
    VariantChangeType(&v, &v, 0, VT_R4);
    return V_R4(&v);
}

void properties() {
    IDispatch* reading = create(CLSID_GPS_Reading);
    CHECK(reading != nullptr);
    Early early(reading, CLSID_GPS_Reading);
    CHECK(early.face != nullptr);
    float latitude = 35.7796f;
    // Even a property put gets a pointer here, as call passes nothing else.
    CHECK_EQ(early.call(L"Latitude", INVOKE_PROPERTYPUT, {&latitude}), S_OK);
    float read = 0;
    CHECK_EQ(early.call(L"Latitude", INVOKE_PROPERTYGET, {&read}), S_OK);
    CHECK_EQ(read, 35.7796f);
    CHECK_EQ(single_of(invoke(reading, L"Latitude", DISPATCH_PROPERTYGET, {})), 35.7796f);
    VARIANT_BOOL locked = VARIANT_TRUE;
    CHECK_EQ(early.call(L"Locked", INVOKE_PROPERTYPUT, {&locked}), S_OK);
    // Reset first, so that the true checked below must have come from the object.
    locked = VARIANT_FALSE;
    CHECK_EQ(early.call(L"Locked", INVOKE_PROPERTYGET, {&locked}), S_OK);
    CHECK_EQ(locked, VARIANT_TRUE);
    BSTR xml = nullptr;
    CHECK_EQ(early.call(L"XML", INVOKE_PROPERTYGET, {&xml}), S_OK);
    VARIANT late = invoke(reading, L"XML", DISPATCH_PROPERTYGET, {});
    // The null and type tests come first, because building a wstring from a missing string would
    // crash.
    CHECK(xml && V_VT(&late) == VT_BSTR && std::wstring(xml) == std::wstring(V_BSTR(&late)));
    // The slot hands over a string that the caller frees, as it does with the one inside the
    // variant.
    SysFreeString(xml);
    VariantClear(&late);
    reading->Release();
}

void navigation() {
    IDispatch* here = create(CLSID_GPS_Reading);
    IDispatch* there = create(CLSID_GPS_Reading);
    Early early(here, CLSID_GPS_Reading);
    invoke(here, L"Latitude", DISPATCH_PROPERTYPUT, {number(35.7796)});
    invoke(here, L"Speed", DISPATCH_PROPERTYPUT, {number(12.3)});
    invoke(here, L"Direction", DISPATCH_PROPERTYPUT, {number(45.25)});
    invoke(there, L"Latitude", DISPATCH_PROPERTYPUT, {number(35.9)});
    invoke(there, L"Longitude", DISPATCH_PROPERTYPUT, {number(-78.3)});
    invoke(there, L"Speed", DISPATCH_PROPERTYPUT, {number(8.75)});
    VARIANT a = object_value(there);
    for (LONG metric = 1; metric <= 4; ++metric) {
        // Starts at a value no distance can have, so an output that was never written shows up as
        // a difference.
        float distance = -1;
        CHECK_EQ(early.call(L"Distance_To", INVOKE_FUNC, {&a, &metric, &distance}), S_OK);
        VARIANT m;
        VariantInit(&m);
        V_VT(&m) = VT_I4;
        V_I4(&m) = metric;
        CHECK_EQ(distance, single_of(invoke(here, L"Distance_To", DISPATCH_METHOD, {a, m})));
    }
    LONG time = 3, metric = 2, ete = -1;
    CHECK_EQ(early.call(L"ETE", INVOKE_FUNC, {&a, &time, &metric, &ete}), S_OK);
    VARIANT t, m;
    VariantInit(&t);
    VariantInit(&m);
    V_VT(&t) = VT_I4;
    V_I4(&t) = 3;
    V_VT(&m) = VT_I4;
    V_I4(&m) = 2;
    // The same call as above with its inputs as variants; the answer is the return value here and
    // the last pointer there.
    VARIANT late_ete = invoke(here, L"ETE", DISPATCH_METHOD, {a, t, m});
    CHECK_EQ(ete, V_I4(&late_ete));
    // Typed by-reference outputs.
    float speed = -1, direction = -1;
    CHECK_EQ(early.call(L"Relative_Velocity", INVOKE_FUNC, {&a, &speed, &direction}), S_OK);
    VARIANT late_speed, late_direction;
    VariantInit(&late_speed);
    VariantInit(&late_direction);
    VARIANT by_speed, by_direction;
    // Late-bound outputs are references to variants that Invoke fills, while the slot writes
    // straight into the two floats above.
    V_VT(&by_speed) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&by_speed) = &late_speed;
    V_VT(&by_direction) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&by_direction) = &late_direction;
    invoke(here, L"Relative_Velocity", DISPATCH_METHOD, {a, by_speed, by_direction});
    CHECK_EQ(speed, single_of(late_speed));
    CHECK_EQ(direction, single_of(late_direction));
    // Guards against both sides agreeing on zero. Speeds of 12.3 and 8.75 differ by at least 3.55
    // as vectors, whatever the directions.
    CHECK(speed > 0);
    // A stays the caller's object.
    CHECK(V_VT(&a) == VT_DISPATCH && V_DISPATCH(&a) == there);
    there->Release();
    here->Release();
}

void errors() {
    IDispatch* here = create(CLSID_GPS_Reading);
    IDispatch* there = create(CLSID_GPS_Reading);
    Early early(here, CLSID_GPS_Reading);
    VARIANT a = object_value(there);
    // Outside the metrics 1 to 4 that navigation shows to work.
    LONG metric = 9;
    float distance = 0;
    // Clears the thread's error object, so that the one fetched below must stem from this call.
    SetErrorInfo(0, nullptr);
    // HRESULT is signed and failures are negative, hence the cast before comparing with the
    // unsigned number.
    CHECK_EQ(static_cast<unsigned long>(early.call(L"Distance_To", INVOKE_FUNC, {&a, &metric, &distance})),
             0x80040201ul);
    IErrorInfo* info = nullptr;
    // Answers S_OK only when an error object was set, and hands its reference to the caller, who
    // releases it.
    CHECK_EQ(GetErrorInfo(0, &info), S_OK);
    if (info) {
        BSTR source = nullptr, description = nullptr;
        info->GetSource(&source);
        info->GetDescription(&description);
        CHECK(source && std::wstring(source) == L"GPS_Reading Object");
        CHECK(description && std::wstring(description) == L"An Invalid Metric Type was specified");
        SysFreeString(source);
        SysFreeString(description);
        info->Release();
    }
    // Clients such as the Automation runtimes ask for this interface before they rely on the error
    // object.
    ISupportErrorInfo* supports = nullptr;
    CHECK(SUCCEEDED(here->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&supports))));
    if (supports) supports->Release();
    there->Release();
    here->Release();
}

// An object result comes back as its dual interface: its slots work.
void object_results() {
    IDispatch* gps = create(CLSID_GPS);
    CHECK(gps != nullptr);
    Early early(gps, CLSID_GPS);
    CHECK(early.face != nullptr);
    IUnknown* reading = nullptr;
    CHECK_EQ(early.call(L"Current_Reading", INVOKE_FUNC, {&reading}), S_OK);
    CHECK(reading != nullptr);
    if (reading) {
        IDispatch* as_dispatch = nullptr;
        CHECK(SUCCEEDED(reading->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&as_dispatch))));
        // Queries the result for the interface the library describes and holds a reference of its
        // own, apart from the two released below.
        Early dual(as_dispatch, CLSID_GPS_Reading);
        // The pointer handed out is the dual interface itself.
        CHECK(dual.face == reading);
        LONG id = 0;
        CHECK_EQ(dual.call(L"Id", INVOKE_PROPERTYGET, {&id}), S_OK);
        VARIANT late = invoke(as_dispatch, L"Id", DISPATCH_PROPERTYGET, {});
        CHECK_EQ(id, V_I4(&late));
        as_dispatch->Release();
        reading->Release();
    }
    // Zero would fail the check below, so a port that was never written is noticed.
    SHORT port = 0;
    CHECK_EQ(early.call(L"CommPort", INVOKE_PROPERTYGET, {&port}), S_OK);
    CHECK(port >= 1);
    gps->Release();
}

// IProvideClassInfo2 names each object's class and its event interface.
void class_info() {
    IDispatch* gps = create(CLSID_GPS);
    IDispatch* reading = create(CLSID_GPS_Reading);
    for (IDispatch* object : {gps, reading}) {
        IProvideClassInfo2* provide = nullptr;
        CHECK(SUCCEEDED(object->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&provide))));
        if (!provide) continue;
        ITypeInfo* coclass = nullptr;
        CHECK_EQ(provide->GetClassInfo(&coclass), S_OK);
        if (coclass) {
            TYPEATTR* attr = nullptr;
            coclass->GetTypeAttr(&attr);
            // It must describe the class itself, not one of its interfaces.
            CHECK(attr->typekind == TKIND_COCLASS);
            CHECK(IsEqualGUID(attr->guid, object == gps ? CLSID_GPS : CLSID_GPS_Reading));
            coclass->ReleaseTypeAttr(attr);
            coclass->Release();
        }
        GUID source = GUID_NULL;
        const HRESULT hr = provide->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source);
        // A reading raises no events, so asking for its default event interface has to fail rather
        // than return an empty GUID.
        if (object == gps) CHECK(hr == S_OK && IsEqualGUID(source, IID_GPS_Events));
        else CHECK(FAILED(hr));
        provide->Release();
    }
    IConnectionPointContainer* points = nullptr;
    CHECK(SUCCEEDED(gps->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points))));
    if (points) points->Release();
    // The same split as above: only the GPS object offers connection points.
    CHECK(FAILED(reading->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points))));
    reading->Release();
    gps->Release();
}

// DllCanUnloadNow: not while an object lives or a host holds a lock.
void unloading() {
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    auto can_unload =
        reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(server_module(), "DllCanUnloadNow")));
    CHECK(can_unload != nullptr);
    if (!can_unload) return;
    // Nothing may be alive at this point, so a reference leaked by an earlier case fails here.
    CHECK_EQ(can_unload(), S_OK);
    IDispatch* reading = create(CLSID_GPS_Reading);
    CHECK_EQ(can_unload(), S_FALSE);
    reading->Release();
    CHECK_EQ(can_unload(), S_OK);
    IClassFactory* factory = factory_of(CLSID_GPS_Reading);
    CHECK(factory != nullptr);
    if (!factory) return;
    factory->LockServer(TRUE);
    // The lock belongs to the module, not to this factory, and must outlast the factory's release.
    factory->Release();
    CHECK_EQ(can_unload(), S_FALSE);
    // Another request for the factory serves to undo the lock, which shows that the count is
    // shared.
    factory = factory_of(CLSID_GPS_Reading);
    factory->LockServer(FALSE);
    factory->Release();
    CHECK_EQ(can_unload(), S_OK);
}

}  // namespace

// Returns 2 without a path, 1 when the library does not load, and otherwise the status of the run.
int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    server_path = argv[1];
    CoInitialize(nullptr);
    if (FAILED(LoadTypeLibEx(server_path.c_str(), REGKIND_NONE, &library))) {
        std::printf("no type library in %ls\n", argv[1]);
        return 1;
    }
    // Cases run in this order, and unloading must stay last.
    const std::vector<Case> cases = {
        {"properties", properties}, {"navigation", navigation}, {"errors", errors},
        {"object_results", object_results}, {"class_info", class_info}, {"unloading", unloading}};
    // A count of 1 means that no case is named, so all of them run; the harness reads names only
    // from index 1 on.
    char* none[] = {nullptr};
    const int status = trevanqo::win32_test::run_cases(cases, 1, none);
    // Released before CoUninitialize, as COM references must be.
    library->Release();
    CoUninitialize();
    return status;
}
