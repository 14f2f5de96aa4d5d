// Framing plus decoding of a mixed NMEA stream, in sentences per second
// and MB/s, and the heap allocations per sentence in the steady state
// (counted by a replaced operator new; the goal is 0).
//
// - FrameAndDecode: the pure path, SentenceFramer + checksum + decode_rmc.
// - Receiver: the whole receiver fed through the text-feed control, with
//   the display procedures and an event sink that does nothing.
// - ReceiverWithObserver: the same with a sentence observer, whose
//   outcomes carry the reasons of checksum rejects and failed decodes.
// - MemchrLines: the floor over the same bytes and chunks, memchr to each
//   LF and nothing else; the others' MB/s read as a share of it.
// The stream is fed in 512-byte chunks, about what a serial read returns
// at 115200 baud.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bench/allocation_count.h"
#include "receiver/frm_gps.h"
#include "receiver/nmea_checksum.h"
#include "receiver/rmc_decoder.h"
#include "receiver/sentence_framer.h"
#include "receiver/text_feed.h"

using trevanqo::bench::allocations;

namespace {

using namespace trevanqo;
using namespace trevanqo::receiver;

constexpr std::size_t CHUNK = 512;

std::string with_checksum(const std::string& body) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "*%02X\r\n", nmea_xor(body));
    return "$" + body + suffix;
}

// One second of a receiver: RMC, GGA, GSA, three GSV; now and then an
// unlocked fix, a corrupted sentence or noise. About 1 MiB in all.
struct Stream {
    std::string text;
    std::size_t sentences = 0;
};

const Stream& mixed_stream() {
    static const Stream stream = [] {
        Stream s;
        for (int second = 0; s.text.size() < (1u << 20); ++second) {
            char time[16], rmc[128];
            std::snprintf(time, sizeof time, "%02d%02d%02d.00", second / 3600 % 24, second / 60 % 60, second % 60);
            std::snprintf(rmc, sizeof rmc, "GPRMC,%s,%c,%04d.%04d,N,%05d.%04d,W,%d.%d,%d.%d,150324,,,A", time,
                          second % 29 == 3 ? 'V' : 'A', 3544 + second % 7, second % 10000, 7844 + second % 5,
                          (second * 7) % 10000, second % 40, second % 10, second % 360, second % 10);
            s.text += with_checksum(rmc);
            s.text += with_checksum(std::string("GPGGA,") + time + ",3544.0320,N,07844.8670,W,1,08,0.9,545.4,M,46.9,M,,");
            s.text += with_checksum("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
            s.text += with_checksum("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");
            s.text += with_checksum("GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00");
            s.text += with_checksum("GPGSV,3,3,11,22,42,067,42,24,14,311,43,27,05,244,00,,,,");
            s.sentences += 6;
            if (second % 13 == 0) {
                std::string corrupt = with_checksum(rmc);
                corrupt[25] ^= 0x01;
                s.text += corrupt;
                ++s.sentences;
            }
            if (second % 17 == 0) s.text += "\x00\xFF line noise \r\n";
        }
        return s;
    }();
    return stream;
}

void report(benchmark::State& state, const Stream& stream, std::size_t allocations_in_loop) {
    const double sentences = static_cast<double>(stream.sentences) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(stream.text.size()) * state.iterations());
    state.counters["sentences/s"] = benchmark::Counter(sentences, benchmark::Counter::kIsRate);
    state.counters["allocs/sentence"] = static_cast<double>(allocations_in_loop) / sentences;
}

void FrameAndDecode(benchmark::State& state) {
    const Stream& stream = mixed_stream();
    SentenceFramer framer;
    std::uint64_t fixes = 0;
    const auto one_pass = [&] {
        for (std::size_t at = 0; at < stream.text.size(); at += CHUNK) {
            framer.append(std::string_view(stream.text).substr(at, CHUNK));
            while (const auto sentence = framer.next_sentence()) {
                if (check_sentence(*sentence) == Checksum::Invalid) continue;
                const RmcDecode fix = decode_rmc(*sentence, RmcTalkers::GpsOnly);
                fixes += fix.complete;
            }
        }
    };
    one_pass();  // warm: the buffer reaches its working size
    const std::size_t before = allocations;
    for (auto _ : state) {
        one_pass();
        benchmark::DoNotOptimize(fixes);
    }
    report(state, stream, allocations - before);
}
BENCHMARK(FrameAndDecode)->Unit(benchmark::kMillisecond);

void MemchrLines(benchmark::State& state) {
    const Stream& stream = mixed_stream();
    std::uint64_t lines = 0;
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.text.size(); at += CHUNK) {
            const char* p = stream.text.data() + at;
            const char* const end = p + std::min(CHUNK, stream.text.size() - at);
            while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
                ++lines;
                ++p;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    report(state, stream, 0);
}
BENCHMARK(MemchrLines)->Unit(benchmark::kMillisecond);

class NullSink final : public ReceiverEvents {
public:
    void NewReading(automation::Ref<GPS_Reading>& Position) override { benchmark::DoNotOptimize(Position.get()); }
    void Unlocked() override {}
    void NoData() override {}
};

// The whole receiver over the stream, with or without a sentence observer.
void run_receiver(benchmark::State& state, bool observe) {
    const Stream& stream = mixed_stream();
    auto platform = std::make_shared<TextFeedPlatform>();
    NullSink sink;
    const automation::Ref<frmGPS> rx = frmGPS::create(platform);
    rx->set_events(&sink);
    std::uint64_t explained = 0;
    if (observe) rx->set_sentence_observer([&](const SentenceOutcome& o) { explained += !o.reason.empty(); });
    rx->Enable();
    const auto one_pass = [&] {
        for (std::size_t at = 0; at < stream.text.size(); at += CHUNK)
            platform->feed(std::string_view(stream.text).substr(at, CHUNK));
    };
    one_pass();
    const std::size_t before = allocations;
    for (auto _ : state) one_pass();
    benchmark::DoNotOptimize(explained);
    report(state, stream, allocations - before);
    rx->detach();
}

void Receiver(benchmark::State& state) { run_receiver(state, false); }
BENCHMARK(Receiver)->Unit(benchmark::kMillisecond);

// The same with a sentence observer, as `decode --explain` sets one: the
// reasons are written into strings the receiver keeps, so once they have
// grown nothing more is allocated.
void ReceiverWithObserver(benchmark::State& state) { run_receiver(state, true); }
BENCHMARK(ReceiverWithObserver)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
