// Nanoseconds per sentence of each decoder of the NMEA table, and of the
// table and the epoch assembler over a u-blox-like cycle, with the heap
// allocations per sentence ("allocs/sentence", counted by a replaced
// operator new). Decoding and assembling must show 0.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string_view>

#include "bench/allocation_count.h"
#include "nmea/decoder_table.h"
#include "nmea/epoch_assembler.h"

using trevanqo::bench::allocations;

namespace {

using namespace trevanqo::nmea;

constexpr std::string_view CYCLE[] = {
    "$GNRMC,132004.00,A,3546.77953,N,07838.28765,W,18.000,45.00,150624,,,A,V*18",
    "$GNVTG,45.00,T,,M,18.000,N,33.336,K,A*1D",
    "$GNGGA,132004.00,3546.77953,N,07838.28765,W,1,12,0.09,105.8,M,-33.1,M,,*7F",
    "$GNGSA,A,3,03,04,06,11,12,22,24,26,,,,,1.25,0.72,1.01,1*02",
    "$GNGSA,A,3,66,67,68,76,82,,,,,,,,1.25,0.72,1.01,2*05",
    "$GPGSV,3,1,09,03,44,295,42,04,63,061,40,06,17,238,33,11,29,152,37,1*66",
    "$GPGSV,3,2,09,12,72,188,47,19,09,110,,22,36,015,37,24,53,259,40,1*66",
    "$GPGSV,3,3,09,26,21,321,30,1*59",
    "$GLGSV,2,1,05,66,38,285,36,67,62,015,44,68,22,110,34,76,47,200,38,1*7C",
    "$GLGSV,2,2,05,82,29,330,34,1*4B",
    "$GNGST,132004.00,0.15,1.50,0.90,123.4,1.10,0.95,2.10*4F",
};

void report_allocations(benchmark::State& state, std::size_t before, std::size_t sentences_per_iteration) {
    state.counters["allocs/sentence"] = benchmark::Counter(
        static_cast<double>(allocations - before) / static_cast<double>(sentences_per_iteration),
        benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sentences_per_iteration));
}

void BM_Decode(benchmark::State& state) {
    const std::string_view sentence = CYCLE[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(sentence.substr(1, 5)));
    SentenceUpdate update;
    const std::size_t before = allocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode_sentence(sentence, update));
        benchmark::ClobberMemory();
    }
    report_allocations(state, before, 1);
}
BENCHMARK(BM_Decode)->DenseRange(0, 10);

struct Discard final : EpochAssembler::Reports {
    void tpv(const Fix& f) override { benchmark::DoNotOptimize(&f); }
    void sky(const Sky& s) override { benchmark::DoNotOptimize(&s); }
};

// The whole cycle, decoded and assembled; its time moves on each
// iteration so that every cycle closes.
void BM_DecodeAndAssembleCycle(benchmark::State& state) {
    EpochAssembler epochs;
    Discard out;
    SentenceUpdate update;
    const std::size_t before = allocations;
    double second = 0;
    for (auto _ : state) {
        for (std::string_view sentence : CYCLE) {
            decode_sentence(sentence, update);
            if (update.time_of_day) update.time_of_day = second;
            epochs.add(update, out);
        }
        second += 1;
    }
    report_allocations(state, before, std::size(CYCLE));
}
BENCHMARK(BM_DecodeAndAssembleCycle);

}  // namespace

BENCHMARK_MAIN();
