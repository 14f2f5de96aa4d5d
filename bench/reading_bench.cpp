// Nanoseconds per call of the reading's operations, and the heap
// allocations each makes ("allocs/call", counted by a replaced operator
// new). Typed navigation between the system's own readings must show 0.
//
// Equals and Copy_To are measured three ways: typed with a GPS_Reading on
// the other side, through Invoke on the reading's dispatch interface (the
// route a host takes), and typed against a host's own object, which is
// reached by name for every property.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <string_view>

#include "automation/ascii.h"
#include "bench/allocation_count.h"
#include "bench/sample_readings.h"
#include "reading/gps_reading.h"

using trevanqo::bench::allocations;

namespace {

using namespace trevanqo;
using namespace trevanqo::automation;

// Runs `body` per iteration and reports the allocations per call.
template <class Body>
void measure(benchmark::State& state, Body body) {
    const std::size_t before = allocations;
    for (auto _ : state) body();
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(allocations - before), benchmark::Counter::kAvgIterations);
}

using bench::make_reading;

// A host's own reading-like object: six named properties, no type info.
class HostObject final : public RefCounted<Dispatch> {
public:
    static constexpr std::array<std::string_view, 6> NAMES = {"Latitude", "Longitude", "Direction",
                                                              "Speed",    "GMT",       "Locked"};
    std::array<Variant, 6> values{Variant(60.0f), Variant(10.0f), Variant(45.0f),
                                  Variant(5.0f),  Variant::date(37622.524259259), Variant(true)};

    HRESULT QueryInterface(const Guid&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetIDsOfNames(const char* name, std::size_t length, DISPID* id) override {
        for (std::size_t i = 0; i < NAMES.size(); ++i)
            if (iequals(NAMES[i], std::string_view(name, length))) {
                *id = static_cast<DISPID>(i + 1);
                return S_OK;
            }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, std::uint16_t flags, Variant* args, std::size_t count, Variant* result) override {
        if (id < 1 || id > 6) return DISP_E_MEMBERNOTFOUND;
        if (flags & DISPATCH_PROPERTYPUT) {
            values[id - 1] = args[0].target();
            return S_OK;
        }
        if (result) *result = values[id - 1];
        return S_OK;
    }
};

struct Pair {
    Ref<GPS_Reading> T = make_reading(60, 10, 6, 0);
    Ref<GPS_Reading> other = make_reading(61, 12, 8, 90);
    Variant A{other};
};

void BM_Distance_To(benchmark::State& state) {
    Pair p;
    const auto metric = static_cast<Distance_Metric_Enum>(state.range(0));
    measure(state, [&] { benchmark::DoNotOptimize(p.T->Distance_To(p.A, metric)); });
}
BENCHMARK(BM_Distance_To)->ArgName("metric")->DenseRange(1, 4);

void BM_Bearing_To(benchmark::State& state) {
    Pair p;
    measure(state, [&] { benchmark::DoNotOptimize(p.T->Bearing_To(p.A)); });
}
BENCHMARK(BM_Bearing_To);

void BM_Relative_Velocity(benchmark::State& state) {
    Pair p;
    float speed = 0, direction = 0;
    measure(state, [&] {
        p.T->Relative_Velocity(p.A, speed, direction);
        benchmark::DoNotOptimize(speed);
        benchmark::DoNotOptimize(direction);
    });
}
BENCHMARK(BM_Relative_Velocity);

void BM_ETE(benchmark::State& state) {
    Pair p;
    const auto time = static_cast<Time_Metric_Enum>(state.range(0));
    measure(state, [&] { benchmark::DoNotOptimize(p.T->ETE(p.A, time, Distance_GreatCircle)); });
}
BENCHMARK(BM_ETE)->ArgName("time")->DenseRange(1, 4);

void BM_VMG(benchmark::State& state) {
    Pair p;
    measure(state, [&] { benchmark::DoNotOptimize(p.T->VMG(p.A)); });
}
BENCHMARK(BM_VMG);

void BM_XML(benchmark::State& state) {
    Pair p;
    measure(state, [&] { benchmark::DoNotOptimize(p.T->XML()); });
}
BENCHMARK(BM_XML);

void BM_Load_from_NMEA(benchmark::State& state) {
    Pair p;
    const std::string text = "7,35.5,-78.25,12.5,180,37622.524259259,1";
    measure(state, [&] { benchmark::DoNotOptimize(p.T->Load_from_NMEA(text)); });
}
BENCHMARK(BM_Load_from_NMEA);

void BM_Equals_Typed(benchmark::State& state) {
    Pair p;
    measure(state, [&] { benchmark::DoNotOptimize(p.T->Equals(p.A)); });
}
BENCHMARK(BM_Equals_Typed);

void BM_Copy_To_Typed(benchmark::State& state) {
    Pair p;
    measure(state, [&] { p.T->Copy_To(p.A); });
}
BENCHMARK(BM_Copy_To_Typed);

// A host's call: Invoke by dispatch identifier with A by reference.
void BM_Equals_Invoke(benchmark::State& state) {
    Pair p;
    Variant result;
    measure(state, [&] {
        Variant arg = Variant::by_ref(p.A);
        benchmark::DoNotOptimize(p.T->Invoke(0x60030010, DISPATCH_METHOD, &arg, 1, &result));
    });
}
BENCHMARK(BM_Equals_Invoke);

void BM_Copy_To_Invoke(benchmark::State& state) {
    Pair p;
    measure(state, [&] {
        Variant arg = Variant::by_ref(p.A);
        benchmark::DoNotOptimize(p.T->Invoke(0x6003000F, DISPATCH_METHOD, &arg, 1, nullptr));
    });
}
BENCHMARK(BM_Copy_To_Invoke);

void BM_Distance_To_Invoke(benchmark::State& state) {
    Pair p;
    Variant result;
    measure(state, [&] {
        Variant arg = Variant::by_ref(p.A);
        benchmark::DoNotOptimize(p.T->Invoke(0x6003000A, DISPATCH_METHOD, &arg, 1, &result));
    });
}
BENCHMARK(BM_Distance_To_Invoke);

// Every property reached by name on a host's object.
void BM_Equals_HostObject(benchmark::State& state) {
    Pair p;
    const Variant host(Ref<HostObject>(new HostObject));
    measure(state, [&] { benchmark::DoNotOptimize(p.T->Equals(host)); });
}
BENCHMARK(BM_Equals_HostObject);

void BM_Copy_To_HostObject(benchmark::State& state) {
    Pair p;
    const Variant host(Ref<HostObject>(new HostObject));
    measure(state, [&] { p.T->Copy_To(host); });
}
BENCHMARK(BM_Copy_To_HostObject);

void BM_Distance_To_HostObject(benchmark::State& state) {
    Pair p;
    const Variant host(Ref<HostObject>(new HostObject));
    measure(state, [&] { benchmark::DoNotOptimize(p.T->Distance_To(host)); });
}
BENCHMARK(BM_Distance_To_HostObject);

}  // namespace

BENCHMARK_MAIN();
