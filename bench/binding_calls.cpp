// The cost of late binding, call by call, for counting under callgrind and
// for timing: the property get with a cached dispatch identifier, the get by
// name, and Distance_To typed, through Invoke and by name. distance_invoke
// builds its arguments and result for each call, as a script engine does;
// distance_invoke_kept_args reuses them, as bench_compare_late_bound does;
// distance_invoke_default leaves the metric out and keeps A's argument, as
// bench_component's DistanceTo_ThroughDispatch does.
//
//   bench_binding_calls CASE COUNT     runs COUNT calls of CASE inside
//                                      measured_calls(), nothing else
//   bench_binding_calls --time COUNT   ns per call of every case, the median
//                                      of 7 batches of COUNT calls
//   bench_binding_calls --list         the cases, one a line
//
// bench/binding_cost runs the first form under valgrind's callgrind with
// collection only inside measured_calls, so the instructions it reports are
// those of the calls alone; the program's set-up is not counted.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string_view>
#include <vector>

#include "automation/late_bound.h"
#include "bench/sample_readings.h"
#include "reading/gps_reading.h"

namespace {

using namespace trevanqo;
using namespace trevanqo::automation;

using bench::make_reading;

// The same readings as bench_reading and bench_compare_late_bound: 60 N
// 10 E at 6 kn heading 0, against 61 N 12 E at 8 kn heading 90.
struct Fixture {
    Ref<GPS_Reading> T = make_reading(60, 10, 6, 0);
    Variant A{make_reading(61, 12, 8, 90)};
    Variant T_variant{T};
    DISPID latitude = id_of("Latitude");
    DISPID distance_to = id_of("Distance_To");
    // The arguments and result of bench_compare_late_bound's calls: made
    // once, used for every call.
    Variant kept_args[2] = {Variant::by_ref(A), Variant(std::int32_t{Distance_GreatCircle})};
    Variant kept_result;

    DISPID id_of(std::string_view name) {
        DISPID id = DISPID_UNKNOWN;
        if (failed(T->GetIDsOfNames(name.data(), name.size(), &id))) {
            std::fprintf(stderr, "bench_binding_calls: no member %.*s\n", int(name.size()), name.data());
            std::exit(1);
        }
        return id;
    }
};

// Keeps a result from being optimised away.
volatile float sink;

// Each case is one call as a host makes it, its result read.
struct Case {
    const char* name;
    void (*call)(Fixture&);
};

const Case CASES[] = {
    {"get_cached_id",
     [](Fixture& f) {
         Variant result;
         f.T->Invoke(f.latitude, DISPATCH_PROPERTYGET, nullptr, 0, &result);
         sink = result.r4();
     }},
    {"get_by_name", [](Fixture& f) { sink = get_property(f.T_variant, "Latitude").r4(); }},
    {"distance_typed", [](Fixture& f) { sink = f.T->Distance_To(f.A, Distance_GreatCircle); }},
    {"distance_invoke",
     [](Fixture& f) {
         Variant args[] = {Variant::by_ref(f.A), Variant(std::int32_t{Distance_GreatCircle})};
         Variant result;
         f.T->Invoke(f.distance_to, DISPATCH_METHOD, args, 2, &result);
         sink = result.r4();
     }},
    {"distance_invoke_kept_args",
     [](Fixture& f) {
         f.T->Invoke(f.distance_to, DISPATCH_METHOD, f.kept_args, 2, &f.kept_result);
         sink = f.kept_result.r4();
     }},
    {"distance_invoke_default",
     [](Fixture& f) {
         Variant result;
         f.T->Invoke(f.distance_to, DISPATCH_METHOD, f.kept_args, 1, &result);
         sink = result.r4();
     }},
    {"distance_by_name",
     [](Fixture& f) {
         Variant args[] = {Variant::by_ref(f.A), Variant(std::int32_t{Distance_GreatCircle})};
         sink = call_method(*f.T, "Distance_To", args).r4();
     }},
};

const Case* find_case(std::string_view name) {
    for (const Case& c : CASES)
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace

// The only function callgrind counts in (--toggle-collect=measured_calls).
extern "C" __attribute__((noinline)) void measured_calls(const Case* c, Fixture* f, long count) {
    for (long i = 0; i < count; ++i) c->call(*f);
}

namespace {

double ns_per_call(const Case& c, Fixture& f, long count) {
    std::vector<double> batches;
    for (int b = 0; b < 7; ++b) {
        auto start = std::chrono::steady_clock::now();
        measured_calls(&c, &f, count);
        std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        batches.push_back(spent.count() / double(count));
    }
    std::sort(batches.begin(), batches.end());
    return batches[batches.size() / 2];
}

int usage() {
    std::fprintf(stderr, "usage: bench_binding_calls CASE COUNT | --time COUNT | --list\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const Case& c : CASES) std::printf("%s\n", c.name);
        return 0;
    }
    if (argc != 3) return usage();
    const long count = std::atol(argv[2]);
    if (count <= 0) return usage();
    Fixture fixture;
    if (std::strcmp(argv[1], "--time") == 0) {
        for (const Case& c : CASES) {
            measured_calls(&c, &fixture, count / 10 + 1);  // warm caches and branch predictors
            std::printf("%s %.1f\n", c.name, ns_per_call(c, fixture, count));
        }
        return 0;
    }
    const Case* c = find_case(argv[1]);
    if (!c) return usage();
    c->call(fixture);  // first-call work (lazy binding of symbols) outside the count
    measured_calls(c, &fixture, count);
    return 0;
}
