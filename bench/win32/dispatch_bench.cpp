// The server's calls through the runtime's interfaces, under Wine or on
// Windows, beside Wine's (or Windows') own Scripting.Dictionary in the
// same process: a property get through the dual interface's vtable slot
// (GPS_Reading's Latitude, the Dictionary's Count), the same get through
// IDispatch::Invoke by cached identifier, and Distance_To through Invoke
// as a script calls it. Each figure is the median of 5 runs, in
// nanoseconds per call; the Linux figures are bench_component's
// LateBoundGet_CachedIdentifier and DistanceTo_ThroughDispatch.
//
//   wine build-win64/bench/win32/bench_dispatch.exe build-win64/component/trevanqo.dll
#include <windows.h>
#include <oaidl.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// The class identifier of GPS_Reading, as the type library has it.
const CLSID CLSID_GPS_Reading = {0xF4BB6DEB, 0xB3B0, 0x4522, {0x88, 0x9E, 0xC7, 0xBE, 0xCB, 0xAF, 0xCC, 0x07}};

using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

IDispatch* new_reading(GetClassObject get_class_object) {
    IClassFactory* factory = nullptr;
    if (FAILED(get_class_object(CLSID_GPS_Reading, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return nullptr;
    IDispatch* reading = nullptr;
    factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&reading));
    factory->Release();
    return reading;
}

IDispatch* new_dictionary() {
    CLSID clsid;
    IDispatch* dictionary = nullptr;
    if (SUCCEEDED(CLSIDFromProgID(L"Scripting.Dictionary", &clsid)))
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&dictionary));
    return dictionary;
}

DISPID id_of(IDispatch* object, const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

// A property get through the object's default dual interface: the
// interface as queried by its IID, and the get's slot from the type
// information, as an early-bound client compiled against it calls it.
struct VtableGet {
    IUnknown* face = nullptr;
    const void* function = nullptr;

    VtableGet(IDispatch* object, const wchar_t* name) {
        ITypeInfo* info = nullptr;
        if (FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info))) return;
        // A dual interface's type information may be its dispatch view;
        // its vtable view holds the slots.
        HREFTYPE vtable_view = 0;
        ITypeInfo* view = nullptr;
        if (SUCCEEDED(info->GetRefTypeOfImplType(-1, &vtable_view)) &&
            SUCCEEDED(info->GetRefTypeInfo(vtable_view, &view))) {
            info->Release();
            info = view;
        }
        TYPEATTR* attr = nullptr;
        info->GetTypeAttr(&attr);
        object->QueryInterface(attr->guid, reinterpret_cast<void**>(&face));
        const DISPID id = id_of(object, name);
        for (UINT i = 0; i < attr->cFuncs && face && !function; ++i) {
            FUNCDESC* f = nullptr;
            info->GetFuncDesc(i, &f);
            if (f->memid == id && f->invkind == INVOKE_PROPERTYGET)
                function = (*reinterpret_cast<const void* const* const*>(face))[f->oVft / sizeof(void*)];
            info->ReleaseFuncDesc(f);
        }
        info->ReleaseTypeAttr(attr);
        info->Release();
    }
    ~VtableGet() {
        if (face) face->Release();
    }
};

double seconds_now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Five runs of `calls` calls each, after one of warming up; the median
// run's time per call, in nanoseconds.
template <class Call>
double median_nanoseconds(Call call, int calls) {
    std::array<double, 5> runs{};
    for (int i = 0; i < calls; ++i) call();
    for (double& run : runs) {
        const double start = seconds_now();
        for (int i = 0; i < calls; ++i) call();
        run = (seconds_now() - start) / calls * 1e9;
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_dispatch PATH\\trevanqo.dll\n");
        return 2;
    }
    CoInitialize(nullptr);
    HMODULE server = LoadLibraryW(argv[1]);
    auto get_class_object =
        server ? reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(server, "DllGetClassObject")))
               : nullptr;
    IDispatch* reading = get_class_object ? new_reading(get_class_object) : nullptr;
    IDispatch* other = get_class_object ? new_reading(get_class_object) : nullptr;
    IDispatch* dictionary = new_dictionary();
    if (!reading || !other || !dictionary) {
        std::fprintf(stderr, "bench_dispatch: cannot create GPS_Reading from %ls or Scripting.Dictionary\n", argv[1]);
        return 1;
    }
    std::printf("%-46s %10s\n", "median of 5 runs, ns per call", sizeof(void*) == 8 ? "64-bit" : "32-bit");

    // Through the vtable.
    VtableGet latitude_slot(reading, L"Latitude");
    VtableGet count_slot(dictionary, L"Count");
    using GetFloat = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, FLOAT*);
    using GetLong = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, LONG*);
    if (latitude_slot.function && count_slot.function) {
        FLOAT latitude = 0;
        LONG count = 0;
        auto get_latitude = reinterpret_cast<GetFloat>(latitude_slot.function);
        auto get_count = reinterpret_cast<GetLong>(count_slot.function);
        IUnknown* reading_face = latitude_slot.face;
        IUnknown* dictionary_face = count_slot.face;
        std::printf("%-46s %10.1f\n", "vtable get_Latitude (GPS_Reading)",
                    median_nanoseconds([&] { get_latitude(reading_face, &latitude); }, 2000000));
        std::printf("%-46s %10.1f\n", "vtable get_Count (Scripting.Dictionary)",
                    median_nanoseconds([&] { get_count(dictionary_face, &count); }, 2000000));
    } else {
        std::printf("no vtable slot for Latitude or Count\n");
    }

    // Through IDispatch::Invoke, by cached identifier.
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    const DISPID latitude = id_of(reading, L"Latitude");
    const DISPID count = id_of(dictionary, L"Count");
    std::printf("%-46s %10.1f\n", "Invoke get Latitude (GPS_Reading)", median_nanoseconds([&] {
                    reading->Invoke(latitude, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                                    nullptr, nullptr);
                    VariantClear(&result);
                }, 200000));
    std::printf("%-46s %10.1f\n", "Invoke get Count (Scripting.Dictionary)", median_nanoseconds([&] {
                    dictionary->Invoke(count, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                                       nullptr, nullptr);
                    VariantClear(&result);
                }, 200000));

    // A by reference, as a script passes a variable; the metric left out.
    VARIANT target;
    VariantInit(&target);
    V_VT(&target) = VT_DISPATCH;
    V_DISPATCH(&target) = other;
    VARIANT argument;
    V_VT(&argument) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&argument) = &target;
    DISPPARAMS one{&argument, nullptr, 1, 0};
    const DISPID distance_to = id_of(reading, L"Distance_To");
    std::printf("%-46s %10.1f\n", "Invoke Distance_To(A) (GPS_Reading)", median_nanoseconds([&] {
                    reading->Invoke(distance_to, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &one, &result,
                                    nullptr, nullptr);
                    VariantClear(&result);
                }, 100000));

    dictionary->Release();
    other->Release();
    reading->Release();
    CoUninitialize();
    return 0;
}
