// Late binding and event delivery of the component.
//
//   build/bench/bench_component
#include <benchmark/benchmark.h>

#include "automation/late_bound.h"
#include "component/gps.h"
#include "event_sink.h"
#include "fake_platform.h"
#include "receiver/frm_gps.h"

namespace {

using namespace trevanqo;
using namespace trevanqo::automation;
using receiver::testing::FakePlatform;
using receiver::testing::Journal;

// A late-bound get by name, the identifier looked up once and cached, as
// a host's binding caches it.
void LateBoundGet_CachedIdentifier(benchmark::State& state) {
    Ref<GPS_Reading> reading = GPS_Reading::create();
    Dispatch& object = *reading;
    DISPID id = 0;
    object.GetIDsOfNames("Latitude", 8, &id);
    for (auto _ : state) {
        Variant result;
        object.Invoke(id, DISPATCH_PROPERTYGET, nullptr, 0, &result);
        benchmark::DoNotOptimize(result.r4());
    }
}
BENCHMARK(LateBoundGet_CachedIdentifier);

// The same get by name each time: the name is looked up on every call.
void LateBoundGet_ByName(benchmark::State& state) {
    Variant reading(GPS_Reading::create());
    for (auto _ : state) benchmark::DoNotOptimize(get_property(reading, "Latitude").r4());
}
BENCHMARK(LateBoundGet_ByName);

// A full Distance_To through dispatch, A another reading, the metric left
// to its default.
void DistanceTo_ThroughDispatch(benchmark::State& state) {
    Ref<GPS_Reading> t = GPS_Reading::create();
    Ref<GPS_Reading> a = GPS_Reading::create();
    a->Latitude(1.0f);
    Variant target(a);
    Variant args[] = {Variant::by_ref(target)};
    for (auto _ : state) {
        Variant result;
        t->Invoke(0x6003000A, DISPATCH_METHOD, args, 1, &result);
        benchmark::DoNotOptimize(result.r4());
    }
}
BENCHMARK(DistanceTo_ThroughDispatch);

// One locked sentence framed, decoded and relayed to `sinks` sinks.
void EventDelivery(benchmark::State& state) {
    Journal journal;
    auto platform = std::make_shared<FakePlatform>(journal);
    platform->journal_window = false;
    Ref<GPS> gps = GPS::create(platform);
    std::vector<Ref<testing::RecordingSink>> sinks;
    for (int i = 0; i < state.range(0); ++i) {
        sinks.push_back(make_ref<testing::RecordingSink>());
        gps->Advise(*sinks.back());
    }
    gps->Enable();
    const std::string sentence = "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*71\r\n";
    for (auto _ : state) {
        platform->line.deliver(sentence);
        state.PauseTiming();
        for (auto& s : sinks) {
            s->received.clear();
            s->positions.clear();
        }
        journal.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EventDelivery)->Arg(1)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
