// invoke_check: trevanqo.dll as a late-bound C++ host calls it, through
// the registry (regsvr32 has registered it in the test's prefix), beside
// Wine's own Scripting.Dictionary where that defines the answer:
// - by-reference arguments: what a member only reads stays the caller's,
//   in value and type; results come back in the caller's own type;
// - named arguments: GetIDsOfNames with parameter names, Invoke binding
//   them by position, DISPID_PROPERTYPUT, the failures of a bad count or
//   an unknown parameter;
// - the interfaces' answers to what is not theirs (riid, error info,
//   connection points), the type library's flags and registration;
// - apartments: a reading marshalled from this STA to an MTA thread, and
//   one created from an MTA thread, called through the proxy's vtable.
#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>

#include <cmath>
#include <string>
#include <vector>

#include "check.h"
#include "dual_interfaces.h"

namespace {

using trevanqo::win32_test::Case;
using Reading = trevanqo::dual::_GPS_Reading;

GUID library_id = GUID_NULL;  // read from the registered class

IDispatch* create(const wchar_t* progid) {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(progid, &clsid))) return nullptr;
    IDispatch* object = nullptr;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object));
    return object;
}

VARIANT r8(double value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_R8;
    V_R8(&v) = value;
    return v;
}
VARIANT i4(LONG value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}
VARIANT i2(SHORT value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I2;
    V_I2(&v) = value;
    return v;
}
VARIANT text(const wchar_t* value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(value);
    return v;
}
VARIANT object(IDispatch* value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = value;
    return v;
}
// A by-reference VARIANT, as a script passes its variable.
VARIANT ref(VARIANT* variable) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&v) = variable;
    return v;
}
VARIANT ref_r8(double* variable) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BYREF | VT_R8;
    V_R8REF(&v) = variable;
    return v;
}

DISPID id_of(IDispatch* object, const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

// One call: positional arguments first first, then named ones (name's
// DISPID and value); returns Invoke's answer, the result in `result`.
struct Named {
    DISPID id;
    VARIANT value;
};
HRESULT call(IDispatch* object, const wchar_t* member, WORD flags, std::vector<VARIANT> positional,
             std::vector<Named> named = {}, VARIANT* result = nullptr, const IID& riid = IID_NULL) {
    std::vector<VARIANT> args;
    std::vector<DISPID> ids;
    for (const Named& n : named) {
        args.push_back(n.value);
        ids.push_back(n.id);
    }
    for (auto i = positional.rbegin(); i != positional.rend(); ++i) args.push_back(*i);
    DISPPARAMS params{args.data(), ids.empty() ? nullptr : ids.data(), static_cast<UINT>(args.size()),
                      static_cast<UINT>(ids.size())};
    VARIANT ignored;
    VariantInit(&ignored);
    EXCEPINFO exception{};
    UINT bad = 0;
    const HRESULT hr = object->Invoke(id_of(object, member), riid, LOCALE_USER_DEFAULT, flags, &params,
                                      result ? result : &ignored, &exception, &bad);
    VariantClear(&ignored);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}
HRESULT put(IDispatch* object, const wchar_t* member, VARIANT value) {
    return call(object, member, DISPATCH_PROPERTYPUT, {}, {{DISPID_PROPERTYPUT, value}});
}
double number_of(IDispatch* object, const wchar_t* member, std::vector<VARIANT> args = {},
                 std::vector<Named> named = {}) {
    VARIANT result;
    VariantInit(&result);
    if (FAILED(call(object, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), std::move(named),
                    &result)))
        return NAN;
    VariantChangeType(&result, &result, 0, VT_R8);
    return V_R8(&result);
}

// Two readings a few miles apart, closing on each other.
struct Pair {
    IDispatch* here = create(L"Trevanqo.GPS_Reading");
    IDispatch* there = create(L"Trevanqo.GPS_Reading");
    Pair() {
        put(here, L"Latitude", r8(35.7796));
        put(here, L"Longitude", r8(-78.6382));
        put(here, L"Speed", r8(12.5));
        put(here, L"Direction", r8(45));
        put(there, L"Latitude", r8(35.9));
        put(there, L"Longitude", r8(-78.3));
        put(there, L"Speed", r8(8.75));
        put(there, L"Direction", r8(225));
    }
    ~Pair() {
        if (there) there->Release();
        if (here) here->Release();
    }
    VARIANT a() const { return object(there); }
};

std::wstring type_and_value(const VARIANT& v) {
    VARIANT copy;
    VariantInit(&copy);
    std::wstring out = std::to_wstring(V_VT(&v)) + L":";
    if (SUCCEEDED(VariantChangeType(&copy, const_cast<VARIANT*>(&v), 0, VT_BSTR))) out += V_BSTR(&copy);
    VariantClear(&copy);
    return out;
}
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A by-reference argument that the member only reads keeps its type and
// value, whatever the member converts it to.
void read_arguments_stay() {
    Pair p;
    IDispatch* gps = create(L"Trevanqo.GPS");
    CHECK(p.here && gps);
    struct Row {
        IDispatch* object;
        const wchar_t* member;
        WORD flags;
        VARIANT variable;  // the caller's, passed by reference last
    };
    const std::vector<Row> rows = {
        {p.here, L"Latitude", DISPATCH_PROPERTYPUT, r8(35.7)},
        {p.here, L"Longitude", DISPATCH_PROPERTYPUT, r8(-78.6)},
        {p.here, L"Speed", DISPATCH_PROPERTYPUT, r8(12.3)},
        {p.here, L"Direction", DISPATCH_PROPERTYPUT, i4(7)},
        {p.here, L"GMT", DISPATCH_PROPERTYPUT, r8(37623.25)},
        {p.here, L"Locked", DISPATCH_PROPERTYPUT, i4(1)},
        {p.here, L"Distance_To", DISPATCH_METHOD, r8(2.6)},
        {p.here, L"ETE", DISPATCH_METHOD, r8(2.6)},
        {p.here, L"Load_from_NMEA", DISPATCH_METHOD, i4(17)},
        {gps, L"CommPort", DISPATCH_PROPERTYPUT, r8(3.0)},
        {gps, L"Mode", DISPATCH_PROPERTYPUT, r8(1.0)},
        {gps, L"Accept_Any_Talker", DISPATCH_PROPERTYPUT, i4(1)},
        {gps, L"Accept_Null_Fields", DISPATCH_PROPERTYPUT, r8(-1)},
        {gps, L"Settings", DISPATCH_PROPERTYPUT, text(L"9600,N,8,1")},
    };
    for (Row row : rows) {
        const std::wstring before = type_and_value(row.variable);
        for (int form = 0; form < 2; ++form) {
            // As a by-reference VARIANT and, for a Double, as a VT_R8 pointer.
            VARIANT variable = row.variable;
            double number = V_VT(&row.variable) == VT_R8 ? V_R8(&row.variable) : 0;
            if (form == 1 && V_VT(&row.variable) != VT_R8) continue;
            VARIANT arg = form == 0 ? ref(&variable) : ref_r8(&number);
            HRESULT hr;
            if (row.flags == DISPATCH_PROPERTYPUT) hr = call(row.object, row.member, row.flags, {}, {{DISPID_PROPERTYPUT, arg}});
            else if (std::wstring(row.member) == L"Load_from_NMEA") hr = call(row.object, row.member, row.flags, {arg});
            else hr = call(row.object, row.member, row.flags, {p.a(), arg});
            if (FAILED(hr)) std::printf("  %ls: 0x%08lx\n", row.member, static_cast<unsigned long>(hr));
            CHECK(SUCCEEDED(hr));
            const std::wstring after = form == 0 ? type_and_value(variable) : type_and_value(r8(number));
            if (after != before) std::printf("  %ls form %d: %s became %s\n", row.member, form, narrow(before).c_str(), narrow(after).c_str());
            CHECK(after == before);
        }
    }
    VariantClear(const_cast<VARIANT*>(&rows.back().variable));
    // The values read were converted: a metric of 2.6 is 3, as VB rounds.
    CHECK_EQ(number_of(p.here, L"Distance_To", {p.a(), r8(2.6)}), number_of(p.here, L"Distance_To", {p.a(), i4(3)}));
    CHECK_EQ(number_of(p.here, L"Latitude"), static_cast<double>(35.7f));
    gps->Release();
}

// Results come back through the caller's variable in its own type (a
// Double stays a Double, an Empty takes the Single), through a typed
// pointer in its type, and not at all to an argument passed by value.
void results_written_back() {
    Pair p;
    Reading* early = nullptr;
    CHECK(SUCCEEDED(p.here->QueryInterface(Reading::iid, reinterpret_cast<void**>(&early))));
    if (!early) return;
    VARIANT a = p.a();
    for (const wchar_t* member : {L"Relative_Velocity", L"Relative_Motion_Components"}) {
        const bool velocity = std::wstring(member) == L"Relative_Velocity";
        float first = -1, second = -1;
        CHECK_EQ(velocity ? early->Relative_Velocity(&a, &first, &second)
                          : early->Relative_Motion_Components(&a, &first, &second),
                 S_OK);
        VARIANT as_double = r8(-1), as_empty;
        VariantInit(&as_empty);
        CHECK_EQ(call(p.here, member, DISPATCH_METHOD, {a, ref(&as_double), ref(&as_empty)}), S_OK);
        CHECK_EQ(V_VT(&as_double), VT_R8);
        CHECK_EQ(V_R8(&as_double), static_cast<double>(first));
        CHECK_EQ(V_VT(&as_empty), VT_R4);
        CHECK_EQ(V_R4(&as_empty), second);
        double typed = -1;
        VARIANT long_variable = i4(-1);
        CHECK_EQ(call(p.here, member, DISPATCH_METHOD, {a, ref_r8(&typed), ref(&long_variable)}), S_OK);
        CHECK_EQ(typed, static_cast<double>(first));
        CHECK_EQ(V_VT(&long_variable), VT_I4);
        CHECK_EQ(V_I4(&long_variable), static_cast<LONG>(std::nearbyint(second)));
        CHECK_EQ(call(p.here, member, DISPATCH_METHOD, {a, r8(-1), r8(-1)}), S_OK);
    }
    CHECK(V_VT(&a) == VT_DISPATCH && V_DISPATCH(&a) == p.there);
    early->Release();
}

// Named arguments, and the count of arguments, as the runtime's dispatch
// answers them; the Dictionary's answers where it has the same case.
void named_arguments() {
    Pair p;
    IDispatch* dictionary = create(L"Scripting.Dictionary");
    CHECK(dictionary != nullptr);
    if (!dictionary || !p.here) return;

    struct NamesRow {
        std::vector<const wchar_t*> names;
        HRESULT expected;
        std::vector<DISPID> ids;
    };
    const std::vector<NamesRow> names_rows = {
        {{L"ETE", L"aDistanceMetric"}, S_OK, {0x6003000D, 2}},
        {{L"ete", L"ATIMEMETRIC", L"a"}, S_OK, {0x6003000D, 1, 0}},
        {{L"Distance_To", L"theMetric", L"A"}, S_OK, {0x6003000A, 1, 0}},
        {{L"Relative_Velocity", L"Direction"}, S_OK, {0x6003000B, 2}},
        {{L"ETE", L"theMetric"}, DISP_E_UNKNOWNNAME, {0x6003000D, DISPID_UNKNOWN}},
        {{L"Latitude", L"newLatitude"}, DISP_E_UNKNOWNNAME, {0x68030006, DISPID_UNKNOWN}},
        {{L"No_Such_Member"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
    };
    for (const NamesRow& row : names_rows) {
        std::vector<DISPID> ids(row.names.size(), 12345);
        const HRESULT hr = p.here->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(row.names.data()),
                                                 static_cast<UINT>(row.names.size()), LOCALE_USER_DEFAULT, ids.data());
        CHECK_EQ(hr, row.expected);
        for (std::size_t i = 0; i < ids.size(); ++i) CHECK_EQ(ids[i], row.ids[i]);
    }
    // The Dictionary answers an unknown parameter name the same way.
    {
        const wchar_t* names[] = {L"Add", L"No_Such_Parameter"};
        DISPID ids[2];
        CHECK_EQ(dictionary->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(names), 2, LOCALE_USER_DEFAULT, ids),
                 DISP_E_UNKNOWNNAME);
    }

    const double ete_1_2 = number_of(p.here, L"ETE", {p.a(), i4(1), i4(2)});
    const double ete_3_1 = number_of(p.here, L"ETE", {p.a(), i4(3), i4(1)});
    CHECK(ete_1_2 != 100000);
    CHECK(ete_1_2 != number_of(p.here, L"ETE", {p.a()}));
    CHECK_EQ(number_of(p.here, L"ETE", {p.a()}, {{2, i4(2)}}), ete_1_2);
    CHECK_EQ(number_of(p.here, L"ETE", {p.a()}, {{1, i4(3)}}), ete_3_1);
    CHECK_EQ(number_of(p.here, L"ETE", {}, {{2, i4(2)}, {0, p.a()}}), ete_1_2);
    CHECK_EQ(number_of(p.here, L"Distance_To", {}, {{1, i4(2)}, {0, p.a()}}),
             number_of(p.here, L"Distance_To", {p.a(), i4(2)}));

    // Failures: a row each, and the Dictionary's answer to its like.
    struct FailureRow {
        const char* what;
        HRESULT ours;
        HRESULT dictionary;  // S_OK where the Dictionary has no like case
        HRESULT expected;
    };
    const std::vector<FailureRow> failures = {
        {"no arguments for a required one", call(p.here, L"Distance_To", DISPATCH_METHOD, {}),
         call(dictionary, L"Exists", DISPATCH_METHOD, {}), DISP_E_BADPARAMCOUNT},
        {"a required output left out", call(p.here, L"Relative_Velocity", DISPATCH_METHOD, {p.a()}),
         call(dictionary, L"Add", DISPATCH_METHOD, {i4(1)}), DISP_E_BADPARAMCOUNT},
        {"too many arguments", call(p.here, L"Distance_To", DISPATCH_METHOD, {p.a(), i4(1), i4(1)}),
         call(dictionary, L"Exists", DISPATCH_METHOD, {i4(1), i4(1)}), DISP_E_BADPARAMCOUNT},
        {"an unknown parameter", call(p.here, L"ETE", DISPATCH_METHOD, {p.a()}, {{7, i4(1)}}), S_OK,
         DISP_E_PARAMNOTFOUND},
        {"a named required one left out", call(p.here, L"ETE", DISPATCH_METHOD, {}, {{1, i4(1)}}), S_OK,
         DISP_E_BADPARAMCOUNT},
        {"a get with a riid", call(p.here, L"Latitude", DISPATCH_PROPERTYGET, {}, {}, nullptr, IID_IDispatch),
         S_OK, DISP_E_UNKNOWNINTERFACE},
    };
    for (const FailureRow& row : failures) {
        if (row.ours != row.expected) std::printf("  %s: 0x%08lx\n", row.what, static_cast<unsigned long>(row.ours));
        CHECK_EQ(row.ours, row.expected);
        if (row.dictionary != S_OK) CHECK_EQ(row.dictionary, row.expected);
    }

    // A put names its value DISPID_PROPERTYPUT, as the Dictionary's do.
    CHECK_EQ(put(p.here, L"Speed", r8(3.5)), S_OK);
    CHECK_EQ(number_of(p.here, L"Speed"), 3.5);
    CHECK_EQ(call(dictionary, L"Item", DISPATCH_PROPERTYPUT, {text(L"k")}, {{DISPID_PROPERTYPUT, i4(5)}}), S_OK);
    CHECK_EQ(number_of(dictionary, L"Item", {text(L"k")}), 5.0);
    dictionary->Release();
}

// What is not the objects' own they refuse, as the runtime does.
void surface() {
    Pair p;
    IDispatch* gps = create(L"Trevanqo.GPS");
    CHECK(gps != nullptr);
    if (!gps || !p.here) return;
    const wchar_t* name[] = {L"Latitude"};
    DISPID id = 0;
    CHECK(FAILED(p.here->GetIDsOfNames(IID_IDispatch, const_cast<LPOLESTR*>(name), 1, LOCALE_USER_DEFAULT, &id)));

    ISupportErrorInfo* supports = nullptr;
    p.here->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&supports));
    CHECK(supports != nullptr);
    if (supports) {
        CHECK_EQ(supports->InterfaceSupportsErrorInfo(Reading::iid), S_OK);
        CHECK_EQ(supports->InterfaceSupportsErrorInfo(IID_IPersist), S_FALSE);
        supports->Release();
    }

    IConnectionPointContainer* points = nullptr;
    gps->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points));
    CHECK(points != nullptr);
    if (points) {
        IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(1);
        CHECK_EQ(points->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
        CHECK(point == nullptr);
        points->Release();
    }

    // A null out-pointer on the vtable is the caller's fault: E_POINTER.
    Reading* early = nullptr;
    p.here->QueryInterface(Reading::iid, reinterpret_cast<void**>(&early));
    CHECK(early != nullptr);
    if (early) {
        VARIANT a = p.a();
        float direction = 0;
        CHECK_EQ(early->get_Latitude(nullptr), E_POINTER);
        CHECK_EQ(early->Relative_Velocity(&a, nullptr, &direction), E_POINTER);
        CHECK_EQ(early->Distance_To(&a, nullptr, &direction), E_POINTER);
        early->Release();
    }

    // Every interface of the library derives from IDispatch and says so.
    ITypeLib* library = nullptr;
    CHECK_EQ(LoadRegTypeLib(library_id, 9, 0, 0x409, &library), S_OK);
    if (library) {
        int interfaces = 0;
        for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
            ITypeInfo* info = nullptr;
            library->GetTypeInfo(i, &info);
            TYPEATTR* attr = nullptr;
            info->GetTypeAttr(&attr);
            if (attr->typekind == TKIND_DISPATCH || attr->typekind == TKIND_INTERFACE) {
                ++interfaces;
                CHECK((attr->wTypeFlags & TYPEFLAG_FDISPATCHABLE) != 0);
            }
            info->ReleaseTypeAttr(attr);
            info->Release();
        }
        CHECK_EQ(interfaces, 3);
        library->Release();
    }
    gps->Release();
}

// Runs `work` on a thread of the multithreaded apartment while this
// thread (an STA) keeps answering the calls marshalled to it.
template <class Work>
void on_mta_thread(Work work) {
    struct Start {
        Work* work;
        static DWORD WINAPI run(void* p) {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            (*static_cast<Start*>(p)->work)();
            CoUninitialize();
            return 0;
        }
    } start{&work};
    HANDLE thread = CreateThread(nullptr, 0, &Start::run, &start, 0, nullptr);
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 40000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    CHECK(WaitForSingleObject(thread, 0) == WAIT_OBJECT_0);
    CloseHandle(thread);
}

void apartments() {
    ITypeLib* library = nullptr;
    for (LCID locale : {LCID{0}, LCID{0x409}}) {
        CHECK_EQ(LoadRegTypeLib(library_id, 9, 0, locale, &library), S_OK);
        if (library) library->Release();
        library = nullptr;
    }

    // Made here, marshalled to an MTA thread, called through the proxy.
    Pair p;
    Reading* early = nullptr;
    p.here->QueryInterface(Reading::iid, reinterpret_cast<void**>(&early));
    CHECK(early != nullptr);
    if (!early) return;
    VARIANT a = p.a();
    LONG metric = 2;
    float here_distance = -1;
    CHECK_EQ(early->Distance_To(&a, &metric, &here_distance), S_OK);
    IStream* stream = nullptr;
    CHECK_EQ(CoMarshalInterThreadInterfaceInStream(Reading::iid, early, &stream), S_OK);
    IStream* there_stream = nullptr;
    CHECK_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, p.there, &there_stream), S_OK);
    float proxy_distance = -2;
    HRESULT unmarshalled = E_FAIL;
    on_mta_thread([&] {
        Reading* proxy = nullptr;
        IDispatch* there = nullptr;
        unmarshalled = CoGetInterfaceAndReleaseStream(stream, Reading::iid, reinterpret_cast<void**>(&proxy));
        CoGetInterfaceAndReleaseStream(there_stream, IID_IDispatch, reinterpret_cast<void**>(&there));
        if (!proxy || !there) return;
        // An in-out VARIANT: the proxy replaces its object on return, so
        // the variant holds a reference of its own.
        there->AddRef();
        VARIANT target = object(there);
        LONG m = 2;
        CHECK_EQ(proxy->Distance_To(&target, &m, &proxy_distance), S_OK);
        VariantClear(&target);
        there->Release();
        proxy->Release();
    });
    CHECK_EQ(unmarshalled, S_OK);
    CHECK_EQ(proxy_distance, here_distance);
    early->Release();

    // Created from an MTA thread: the apartment-threaded object lives in
    // the runtime's host STA, and the MTA holds a proxy of its dual
    // interface.
    float latitude = -1;
    DWORD creator = 0, caller = 0;
    HRESULT queried = E_FAIL;
    on_mta_thread([&] {
        caller = GetCurrentThreadId();
        IDispatch* reading = create(L"Trevanqo.GPS_Reading");
        if (!reading) return;
        Reading* proxy = nullptr;
        queried = reading->QueryInterface(Reading::iid, reinterpret_cast<void**>(&proxy));
        if (proxy) {
            float value = 12.25f;
            proxy->put_Latitude(&value);
            proxy->get_Latitude(&latitude);
            proxy->Release();
        }
        creator = 1;
        reading->Release();
    });
    CHECK_EQ(creator, 1ul);
    CHECK(caller != GetCurrentThreadId());
    CHECK_EQ(queried, S_OK);
    CHECK_EQ(latitude, 12.25f);
}

// The event interface of GPS, from the registered type library.
IID events_interface() {
    IID events = GUID_NULL;
    CLSID clsid;
    ITypeLib* library = nullptr;
    ITypeInfo* coclass = nullptr;
    if (FAILED(CLSIDFromProgID(L"Trevanqo.GPS", &clsid)) || FAILED(LoadRegTypeLib(library_id, 9, 0, 0, &library)))
        return events;
    if (SUCCEEDED(library->GetTypeInfoOfGuid(clsid, &coclass))) {
        TYPEATTR* attr = nullptr;
        coclass->GetTypeAttr(&attr);
        for (UINT i = 0; i < attr->cImplTypes; ++i) {
            INT flags = 0;
            HREFTYPE ref = 0;
            ITypeInfo* source = nullptr;
            coclass->GetImplTypeFlags(i, &flags);
            if (!(flags & IMPLTYPEFLAG_FSOURCE) || FAILED(coclass->GetRefTypeOfImplType(i, &ref)) ||
                FAILED(coclass->GetRefTypeInfo(ref, &source)))
                continue;
            TYPEATTR* source_attr = nullptr;
            source->GetTypeAttr(&source_attr);
            events = source_attr->guid;
            source->ReleaseTypeAttr(source_attr);
            source->Release();
        }
        coclass->ReleaseTypeAttr(attr);
        coclass->Release();
    }
    library->Release();
    return events;
}

// A sink of the multithreaded apartment: it counts NewReading and notes
// whether every call reached it in its own apartment, through the proxy.
class MtaSink final : public IDispatch {
public:
    explicit MtaSink(const IID& events) : events_(events) {}
    volatile LONG new_readings = 0;
    volatile LONG outside_the_mta = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, events_)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&references_); }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        APTTYPE type;
        APTTYPEQUALIFIER qualifier;
        if (FAILED(CoGetApartmentType(&type, &qualifier)) || type != APTTYPE_MTA) InterlockedIncrement(&outside_the_mta);
        if (id == 1) InterlockedIncrement(&new_readings);
        return S_OK;
    }

private:
    IID events_;
    volatile LONG references_ = 1;
};

// GPS created from an MTA thread lives in the runtime's host STA, whose
// message loop runs its heartbeat: in simulator mode its first tick, 15 s
// after the receiver loads, raises NewReading there, and the sink of the
// MTA receives it through the proxies, in its own apartment.
void events_across_apartments() {
    const IID events = events_interface();
    CHECK(!IsEqualGUID(events, GUID_NULL));
    MtaSink sink(events);
    HRESULT advised = E_FAIL;
    on_mta_thread([&] {
        IDispatch* gps = create(L"Trevanqo.GPS");
        if (!gps) return;
        IConnectionPointContainer* container = nullptr;
        IConnectionPoint* point = nullptr;
        DWORD cookie = 0;
        gps->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
        if (container) container->FindConnectionPoint(events, &point);
        if (point) advised = point->Advise(&sink, &cookie);
        put(gps, L"CommPort", i2(1));  // the receiver loads
        put(gps, L"Mode", i4(1));      // simulator
        for (int waited = 0; waited < 200 && sink.new_readings == 0; ++waited) Sleep(100);
        if (point) {
            point->Unadvise(cookie);
            point->Release();
        }
        if (container) container->Release();
        gps->Release();
    });
    CHECK_EQ(advised, S_OK);
    CHECK(sink.new_readings >= 1);
    CHECK_EQ(sink.outside_the_mta, 0L);
}

}  // namespace

// invoke_check [CASE...]: the cases named, or all.
int wmain(int argc, wchar_t** argv) {
    CoInitialize(nullptr);
    // The library's identifier, as the registered class names it.
    CLSID clsid;
    ITypeInfo* info = nullptr;
    IDispatch* probe = nullptr;
    if (SUCCEEDED(CLSIDFromProgID(L"Trevanqo.GPS_Reading", &clsid)) && (probe = create(L"Trevanqo.GPS_Reading")) &&
        SUCCEEDED(probe->GetTypeInfo(0, 0, &info))) {
        ITypeLib* library = nullptr;
        UINT index = 0;
        if (SUCCEEDED(info->GetContainingTypeLib(&library, &index))) {
            TLIBATTR* attr = nullptr;
            library->GetLibAttr(&attr);
            library_id = attr->guid;
            library->ReleaseTLibAttr(attr);
            library->Release();
        }
        info->Release();
    }
    if (probe) probe->Release();
    if (IsEqualGUID(library_id, GUID_NULL)) {
        std::printf("Trevanqo.GPS_Reading is not registered\n");
        return 1;
    }
    const std::vector<Case> cases = {{"read_arguments_stay", read_arguments_stay},
                                     {"results_written_back", results_written_back},
                                     {"named_arguments", named_arguments},
                                     {"surface", surface},
                                     {"apartments", apartments},
                                     {"events_across_apartments", events_across_apartments}};
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) names.push_back(narrow(argv[i]));
    std::vector<char*> chosen = {nullptr};
    for (std::string& name : names) chosen.push_back(name.data());
    const int status = trevanqo::win32_test::run_cases(cases, static_cast<int>(chosen.size()), chosen.data());
    CoUninitialize();
    return status;
}
