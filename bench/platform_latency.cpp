// The receiver on the real platform, timed: how long a sentence takes from
// the write on a pseudo-terminal's master to the NewReading handler, and
// how often the main loop wakes while nothing arrives.
//
//   build/bench/bench_platform
//
// Latency: a writer thread plays a GPS at a line rate (a pseudo-terminal
// has none of its own, so the writer paces: 10 bit times a byte, writing
// whatever bytes are due), back to back, each sentence different. The
// clock starts just before the write that carries a sentence's final LF
// and stops in the NewReading handler, which runs on the main thread in
// the GLib loop. Reported: median and 99th percentile, in microseconds.
//
// Wake-ups: the main context's poll function is wrapped to count every
// return from poll while the receiver idles with its port open and no
// data. Each heartbeat tick is one wake-up; anything beyond the ticks is
// a wake-up the receiver should not cause. Reported per minute, at real
// time and with the platform's clock and timers sped up 60 times (one
// second of loop is a minute of the receiver's time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/glib_main_loop.h"
#include "platform/linux_platform.h"
#include "receiver/frm_gps.h"
#include "serial_pty.h"

namespace {

using namespace trevanqo;
using Clock = std::chrono::steady_clock;
using automation::Ref;
using platform::testing::PortMapping;
using platform::testing::Pty;

constexpr int BENCH_PORT = 7;

// An RMC sentence for second `n` of the day, with its checksum and CR LF.
std::string rmc_sentence(int n) {
    char time[7] = "000000";
    int hms[3] = {(n / 3600) % 24, (n / 60) % 60, n % 60};
    for (int i = 0; i < 3; ++i) {
        time[2 * i] = static_cast<char>('0' + hms[i] / 10);
        time[2 * i + 1] = static_cast<char>('0' + hms[i] % 10);
    }
    std::string body = std::string("GPRMC,") + time + ",A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W";
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    const char* hex = "0123456789ABCDEF";
    return "$" + body + "*" + hex[sum >> 4] + hex[sum & 15] + "\r\n";
}

struct ReadingTimes : receiver::ReceiverEvents {
    std::vector<Clock::time_point> arrived;
    void NewReading(Ref<GPS_Reading>&) override { arrived.push_back(Clock::now()); }
    void Unlocked() override {}
    void NoData() override {}
};

// Writes `sentences` at `baud`, recording when each final write began.
void play_gps(const Pty& gps, const std::vector<std::string>& sentences, int baud,
              std::vector<Clock::time_point>& written) {
    const auto byte_time = std::chrono::duration<double>(10.0 / baud);
    auto start = Clock::now();
    std::size_t sent = 0;  // bytes of the whole stream written so far
    for (const std::string& sentence : sentences) {
        std::size_t done = 0;
        while (done < sentence.size()) {
            auto due_at = start + std::chrono::duration_cast<Clock::duration>(byte_time * (sent + 1));
            std::this_thread::sleep_until(due_at);
            // Every byte whose time has come, up to the end of this sentence.
            auto now = Clock::now();
            std::size_t due = static_cast<std::size_t>((now - start) / byte_time) - sent;
            std::size_t count = std::clamp<std::size_t>(due, 1, sentence.size() - done);
            if (done + count == sentence.size()) written.push_back(Clock::now());
            gps.write(std::string_view(sentence).substr(done, count));
            done += count;
            sent += count;
        }
    }
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

void SentenceToNewReading(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    std::vector<std::string> sentences;
    for (int i = 0; i < count; ++i) sentences.push_back(rmc_sentence(i));

    for (auto _ : state) {
        Pty gps;
        PortMapping mapping(BENCH_PORT, gps.slave_path());
        ReadingTimes times;
        Ref<receiver::frmGPS> receiver = receiver::frmGPS::create(platform::make_linux_platform({.headless = true}));
        receiver->set_events(&times);
        receiver->CommPort(BENCH_PORT);
        receiver->Settings(std::to_string(baud) + ",N,8,1");
        receiver->Enable();
        if (!receiver->window().visible(receiver::Control::Button_Disable)) {
            state.SkipWithError(("cannot open the pseudo-terminal: " + receiver->Last_Port_Error()).c_str());
            return;
        }

        std::vector<Clock::time_point> written;
        written.reserve(sentences.size());
        std::thread writer(play_gps, std::cref(gps), std::cref(sentences), baud, std::ref(written));
        const auto line_time = std::chrono::duration<double>(10.0 * 72 * count / baud);
        platform::iterate_until(
            nullptr, [&] { return times.arrived.size() >= sentences.size(); },
            std::chrono::duration_cast<std::chrono::milliseconds>(line_time) + std::chrono::seconds(5));
        writer.join();
        receiver->set_events(nullptr);

        if (times.arrived.size() != written.size()) {
            state.SkipWithError("not every sentence was decoded once");
            return;
        }
        std::vector<double> latencies;
        for (std::size_t i = 0; i < written.size(); ++i)
            latencies.push_back(std::chrono::duration<double, std::micro>(times.arrived[i] - written[i]).count());
        state.counters["median_us"] = percentile(latencies, 0.5);
        state.counters["p99_us"] = percentile(latencies, 0.99);
        state.counters["max_us"] = *std::max_element(latencies.begin(), latencies.end());
        state.counters["sentences"] = static_cast<double>(latencies.size());
    }
}
BENCHMARK(SentenceToNewReading)
    ->ArgNames({"baud", "sentences"})
    ->Args({4800, 100})
    ->Args({921600, 3000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Counts returns from poll on the default main context.
std::atomic<long> poll_returns{0};
GPollFunc system_poll = nullptr;
gint counting_poll(GPollFD* fds, guint count, gint timeout) {
    gint result = system_poll(fds, count, timeout);
    ++poll_returns;
    return result;
}

// The heartbeat's ticks, counted by wrapping the platform's timers.
struct TickCountingPlatform : receiver::PlatformServices {
    explicit TickCountingPlatform(platform::LinuxPlatformOptions options) : real(options) {}
    platform::LinuxPlatform real;
    long ticks = 0;
    std::unique_ptr<receiver::SerialControl> create_serial_control() override { return real.create_serial_control(); }
    std::unique_ptr<receiver::Timer> start_timer(int interval_ms, std::function<void()> tick) override {
        return real.start_timer(interval_ms, [this, tick = std::move(tick)] {
            ++ticks;
            tick();
        });
    }
    const receiver::Clock& clock() const override { return real.clock(); }
    std::unique_ptr<receiver::WindowView> create_window_view(const receiver::WindowState& state,
                                                             receiver::WindowCommands& commands) override {
        return real.create_window_view(state, commands);
    }
};

void IdleWakeups(benchmark::State& state) {
    const int speedup = static_cast<int>(state.range(0));
    const auto idle = std::chrono::milliseconds(state.range(1));
    GMainContext* context = g_main_context_default();
    system_poll = g_main_context_get_poll_func(context);
    g_main_context_set_poll_func(context, &counting_poll);

    for (auto _ : state) {
        Pty gps;
        PortMapping mapping(BENCH_PORT, gps.slave_path());
        auto services = std::make_shared<TickCountingPlatform>(platform::LinuxPlatformOptions{.time_speedup = speedup, .headless = true});
        Ref<receiver::frmGPS> receiver = receiver::frmGPS::create(services);
        receiver->CommPort(BENCH_PORT);
        receiver->Enable();
        platform::iterate_for(context, std::chrono::milliseconds(10));  // settle

        long polls_before = poll_returns, ticks_before = services->ticks;
        platform::iterate_for(context, idle);
        // iterate_for's own deadline ends the interval with one wake-up.
        long wakeups = poll_returns - polls_before - 1;
        long ticks = services->ticks - ticks_before;
        double receiver_minutes = std::chrono::duration<double>(idle).count() * speedup / 60.0;
        state.counters["wakeups_per_minute"] = static_cast<double>(wakeups) / receiver_minutes;
        state.counters["ticks_per_minute"] = static_cast<double>(ticks) / receiver_minutes;
        state.counters["beyond_heartbeat"] = static_cast<double>(wakeups - ticks);
    }
    g_main_context_set_poll_func(context, system_poll);
}
BENCHMARK(IdleWakeups)
    ->ArgNames({"speedup", "idle_ms"})
    ->Args({60, 4000})    // four minutes of the receiver's time
    ->Args({1, 31000})    // real time: two ticks
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
