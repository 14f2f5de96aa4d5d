// The server's late binding through the runtime's interfaces, under Wine or
// on Windows: a property get by cached identifier and Distance_To, each a
// call of IDispatch::Invoke on a GPS_Reading made by trevanqo.dll's class
// factory, as a script host makes its calls. Prints nanoseconds per call
// beside the call counts; the Linux figures are bench_component's
// LateBoundGet_CachedIdentifier and DistanceTo_ThroughDispatch.
//
//   wine build-win64/bench/win32/bench_dispatch.exe build-win64/component/trevanqo.dll
#include <windows.h>
#include <oaidl.h>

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

DISPID id_of(IDispatch* object, const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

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

// Runs `call` in rounds until half a second has passed; the best round's
// time per call, in nanoseconds.
template <class Call>
double nanoseconds_per_call(Call call, long long& calls) {
    constexpr int ROUND = 20000;
    double best = 1e30;
    calls = 0;
    const double start = seconds_now();
    while (seconds_now() - start < 0.5) {
        const double round_start = seconds_now();
        for (int i = 0; i < ROUND; ++i) call();
        const double elapsed = seconds_now() - round_start;
        if (elapsed < best) best = elapsed;
        calls += ROUND;
    }
    return best / ROUND * 1e9;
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
    if (!reading || !other) {
        std::fprintf(stderr, "bench_dispatch: cannot create GPS_Reading from %ls\n", argv[1]);
        return 1;
    }

    const DISPID latitude = id_of(reading, L"Latitude");
    const DISPID distance_to = id_of(reading, L"Distance_To");
    VARIANT result;
    VariantInit(&result);
    long long calls = 0;

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    const double get = nanoseconds_per_call(
        [&] {
            reading->Invoke(latitude, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                            nullptr);
            VariantClear(&result);
        },
        calls);
    std::printf("LateBoundGet_CachedIdentifier (IDispatch::Invoke)  %8.1f ns  (%lld calls)\n", get, calls);

    // A by reference, as a script passes a variable; the metric left out.
    VARIANT target;
    VariantInit(&target);
    V_VT(&target) = VT_DISPATCH;
    V_DISPATCH(&target) = other;
    VARIANT argument;
    V_VT(&argument) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&argument) = &target;
    DISPPARAMS one{&argument, nullptr, 1, 0};
    const double distance = nanoseconds_per_call(
        [&] {
            reading->Invoke(distance_to, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &one, &result, nullptr,
                            nullptr);
            VariantClear(&result);
        },
        calls);
    std::printf("DistanceTo_ThroughDispatch (IDispatch::Invoke)     %8.1f ns  (%lld calls)\n", distance, calls);

    other->Release();
    reading->Release();
    CoUninitialize();
    return 0;
}
