// Nanoseconds per late-bound call of each navigation metric: the route of a
// host that holds a reading as a plain object. bench_reading times the same
// calls typed; bench/compare/run sets the two side by side.
//
// Two late-bound routes, each with the same readings and arguments as the
// typed benchmarks (60 N 10 E at 6 kn heading 0, against 61 N 12 E at 8 kn
// heading 90):
// - "Invoke": the dispatch identifier looked up once, then Invoke per call
//   (a host that caches identifiers);
// - "ByName": GetIDsOfNames and Invoke on every call, through
//   automation::call_method (a script engine that caches nothing).
// The other reading goes by reference, as a host passes a variable.
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "automation/late_bound.h"
#include "bench/sample_readings.h"
#include "reading/gps_reading.h"

namespace {

using namespace trevanqo;
using namespace trevanqo::automation;

using bench::make_reading;

// A call's arguments, rebuilt for every call the way a host builds them.
struct Call {
    Ref<GPS_Reading> T = make_reading(60, 10, 6, 0);
    Variant A{make_reading(61, 12, 8, 90)};
    Variant speed_out{0.0f};
    Variant direction_out{0.0f};

    // name: the member; extra: the arguments after A (metrics), by value.
    std::vector<Variant> arguments(std::string_view name, const std::vector<std::int32_t>& extra) {
        std::vector<Variant> args{Variant::by_ref(A)};
        if (name == "Relative_Velocity") {
            args.push_back(Variant::by_ref(speed_out));
            args.push_back(Variant::by_ref(direction_out));
        }
        for (std::int32_t e : extra) args.emplace_back(e);
        return args;
    }
};

void by_invoke(benchmark::State& state, std::string_view name, std::vector<std::int32_t> extra) {
    Call c;
    DISPID id = DISPID_UNKNOWN;
    if (failed(c.T->GetIDsOfNames(name.data(), name.size(), &id))) {
        state.SkipWithError("unknown member");
        return;
    }
    std::vector<Variant> args = c.arguments(name, extra);
    Variant result;
    for (auto _ : state) {
        HRESULT hr = c.T->Invoke(id, DISPATCH_METHOD, args.data(), args.size(), &result);
        benchmark::DoNotOptimize(hr);
        benchmark::DoNotOptimize(result);
    }
}

void by_name(benchmark::State& state, std::string_view name, std::vector<std::int32_t> extra) {
    Call c;
    std::vector<Variant> args = c.arguments(name, extra);
    Dispatch& object = *c.T;
    for (auto _ : state) benchmark::DoNotOptimize(call_method(object, name, args));
}

// One row per metric, named after bench_reading's typed benchmark.
struct Metric {
    const char* typed_name;
    std::string_view member;
    std::vector<std::int32_t> extra;
};

const std::vector<Metric>& metrics() {
    static const std::vector<Metric> all = {
        {"BM_Distance_To/metric:1", "Distance_To", {Distance_GreatCircle}},
        {"BM_Distance_To/metric:2", "Distance_To", {Distance_CityBlock}},
        {"BM_Distance_To/metric:3", "Distance_To", {Distance_NaiveEuclidean}},
        {"BM_Distance_To/metric:4", "Distance_To", {Distance_NaiveCityBlock}},
        {"BM_Bearing_To", "Bearing_To", {}},
        {"BM_Relative_Velocity", "Relative_Velocity", {}},
        {"BM_ETE/time:1", "ETE", {Time_Rendezvous, Distance_GreatCircle}},
        {"BM_ETE/time:2", "ETE", {Time_AnalyticMax, Distance_GreatCircle}},
        {"BM_ETE/time:3", "ETE", {Time_AnalyticAvg, Distance_GreatCircle}},
        {"BM_ETE/time:4", "ETE", {Time_Relative, Distance_GreatCircle}},
        {"BM_VMG", "VMG", {}},
    };
    return all;
}

const bool registered = [] {
    for (const Metric& m : metrics()) {
        const std::string typed = m.typed_name;
        benchmark::RegisterBenchmark(("Invoke:" + typed).c_str(), by_invoke, m.member, m.extra);
        benchmark::RegisterBenchmark(("ByName:" + typed).c_str(), by_name, m.member, m.extra);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
