// The soak: millions of lines, good sentences mixed with noise, through
// the real serial path: a pseudo-terminal, the termios control, the GLib
// fd watch, the framing and the decoder, to the receiver's events.
//
//   bench_soak [LINES]     (default 10 000 000)
//
// A writer thread plays the GPS, writing as fast as the line takes it;
// the main thread runs the loop and the receiver. Every event is checked
// against the line that owes it (the checker draws the same stream, see
// soak_stream.h): each good RMC sentence gives exactly one event, of its
// kind and with its speed, and nothing else gives one. Resident memory is
// taken once a tenth of the lines are through (the warm-up) and again at
// the end; the end may lie no more than 1 MiB from the warm-up.
//
// Prints throughput, the counts and the memory figures; exits 0 when
// every check holds, 1 when one fails, 2 on a bad argument.
#include <poll.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "pty_receiver.h"
#include "resident_memory.h"
#include "soak_stream.h"

namespace trevanqo::soak {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t SEED = 20240607;
constexpr std::int64_t MAX_DRIFT = 1 << 20;
constexpr std::size_t BATCH = 64 * 1024;
constexpr auto STALL = 10s;

struct Tally {
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
    std::uint64_t new_readings = 0;
    std::uint64_t unlocked = 0;
    std::uint64_t warm_up_bytes = 0;  // the bytes of the first tenth of the lines
};

// Checks every event against the next line of the stream that owes one.
class Checker final : public receiver::ReceiverEvents {
public:
    Checker(const Pool& pool, std::uint64_t lines) : draw_(pool, SEED), lines_(lines) {}

    void NewReading(automation::Ref<GPS_Reading>& Position) override {
        const PoolLine* owed = next_owing();
        ++seen_.new_readings;
        if (!owed || owed->owed != Owed::NewReading || Position->Speed() != owed->speed || !Position->Locked())
            ++mismatches_;
    }
    void Unlocked() override {
        const PoolLine* owed = next_owing();
        ++seen_.unlocked;
        if (!owed || owed->owed != Owed::Unlocked) ++mismatches_;
    }
    void NoData() override { ++no_data_; }

    const Tally& seen() const { return seen_; }
    std::uint64_t mismatches() const { return mismatches_; }
    std::uint64_t no_data() const { return no_data_; }

private:
    const PoolLine* next_owing() {
        while (drawn_ < lines_) {
            const PoolLine& line = draw_.next();
            ++drawn_;
            if (line.owed != Owed::Nothing) return &line;
        }
        return nullptr;
    }

    Draw draw_;
    std::uint64_t lines_;
    std::uint64_t drawn_ = 0;
    Tally seen_;
    std::uint64_t mismatches_ = 0;
    std::uint64_t no_data_ = 0;
};

// What `lines` lines of the stream hold and owe.
Tally tally(const Pool& pool, std::uint64_t lines) {
    Draw draw(pool, SEED);
    Tally owed;
    owed.lines = lines;
    for (std::uint64_t i = 0; i < lines; ++i) {
        const PoolLine& line = draw.next();
        if (i == lines / 10) owed.warm_up_bytes = owed.bytes + line.bytes.size();
        owed.bytes += line.bytes.size();
        owed.new_readings += line.owed == Owed::NewReading;
        owed.unlocked += line.owed == Owed::Unlocked;
    }
    return owed;
}

// Plays the GPS: writes `lines` lines of the stream in batches, waiting
// while the line is full.
void write_stream(int gps, const Pool& pool, std::uint64_t lines) {
    Draw draw(pool, SEED);
    std::string batch;
    batch.reserve(BATCH + 8192);
    const auto wait_writable = [gps] {
        pollfd writable{gps, POLLOUT, 0};
        ::poll(&writable, 1, 100);
    };
    for (std::uint64_t i = 0; i < lines; ++i) {
        batch += draw.next().bytes;
        if (batch.size() >= BATCH || i + 1 == lines) {
            robustness::write_all(gps, batch, wait_writable);
            batch.clear();
        }
    }
}

// Digits in groups of three, split by spaces.
std::string grouped(std::uint64_t value) {
    char buffer[32];
    const std::string_view digits(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
        text += digits[i];
    }
    return text;
}

std::string fixed(double value, int decimals) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                             decimals).ptr);
}

std::string mebibytes(std::int64_t bytes) { return fixed(static_cast<double>(bytes) / (1 << 20), 3) + " MiB"; }

void print(const std::string& text) { std::fputs((text + "\n").c_str(), stdout); }

int run(std::uint64_t lines) {
    const Pool pool(SEED);
    Checker checker(pool, lines);
    robustness::PtyReceiver rig(&checker);
    if (!rig.port_shown_open()) {
        print("cannot open the pseudo-terminal: " + rig.receiver().Last_Port_Error());
        return 1;
    }

    const Tally owed = tally(pool, lines);
    const auto start = std::chrono::steady_clock::now();
    std::thread gps([&] { write_stream(rig.gps_descriptor(), pool, lines); });
    bool read_all = rig.await_read(owed.warm_up_bytes, STALL);
    const std::int64_t resident_at_warm_up = robustness::resident_bytes();
    read_all = read_all && rig.await_read(owed.bytes, STALL);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::int64_t resident_at_end = robustness::resident_bytes();
    if (!read_all) {
        // The writer may wait for ever on a line nobody reads: it goes with the process.
        print("STALLED: the receiver read nothing for 10 s, " + grouped(rig.bytes_read()) + " of " +
              grouped(owed.bytes) + " bytes read; the port is " +
              (rig.port_shown_open() ? "open" : "closed: " + rig.receiver().Last_Port_Error()));
        std::fflush(stdout);
        std::_Exit(1);
    }
    gps.join();

    const Tally& seen = checker.seen();
    const receiver::DecodeStatistics& statistics = rig.receiver().statistics();
    const std::int64_t drift = resident_at_end - resident_at_warm_up;
    const std::uint64_t good = owed.new_readings + owed.unlocked;

    print("soak: " + grouped(lines) + " lines, " + mebibytes(static_cast<std::int64_t>(owed.bytes)) + ", in " +
          fixed(seconds, 2) + " s");
    print("  throughput   " + grouped(static_cast<std::uint64_t>(lines / seconds)) + " lines/s, " +
          grouped(static_cast<std::uint64_t>(good / seconds)) + " good RMC/s, " +
          fixed(owed.bytes / seconds / (1 << 20), 1) + " MiB/s");
    print("  written      NewReading owed " + grouped(owed.new_readings) + ", Unlocked owed " +
          grouped(owed.unlocked) + ", lines owing nothing " + grouped(lines - good));
    print("  events       NewReading " + grouped(seen.new_readings) + ", Unlocked " + grouped(seen.unlocked) +
          ", NoData " + grouped(checker.no_data()) + ", not as owed " + grouped(checker.mismatches()));
    print("  receiver     framed " + grouped(statistics.framed) + ", decoded " + grouped(statistics.decoded) +
          ", checksum-rejected " + grouped(statistics.checksum_rejected) + ", failed " + grouped(statistics.failed));
    print("  resident     after warm-up " + mebibytes(resident_at_warm_up) + ", at the end " +
          mebibytes(resident_at_end) + ", drift " + fixed(drift / 1024.0, 1) + " KiB (bound 1024 KiB)");

    const bool events_ok = seen.new_readings == owed.new_readings && seen.unlocked == owed.unlocked &&
                           checker.mismatches() == 0 && checker.no_data() == 0;
    const bool memory_ok = resident_at_warm_up > 0 && drift <= MAX_DRIFT && drift >= -MAX_DRIFT;
    print(std::string("  result       ") + (events_ok ? "every good sentence gave its one event" : "EVENTS WRONG") +
          "; " + (memory_ok ? "memory flat" : "MEMORY DRIFTED"));
    return events_ok && memory_ok ? 0 : 1;
}

}  // namespace
}  // namespace trevanqo::soak

int main(int argc, char** argv) {
    std::uint64_t lines = 10'000'000;
    if (argc > 2) {
        std::fputs("usage: bench_soak [LINES]\n", stderr);
        return 2;
    }
    if (argc == 2) {
        const std::string_view text = argv[1];
        const auto result = std::from_chars(text.data(), text.data() + text.size(), lines);
        if (result.ec != std::errc{} || result.ptr != text.data() + text.size() || lines == 0) {
            std::fputs("usage: bench_soak [LINES]   (LINES a positive whole number)\n", stderr);
            return 2;
        }
    }
    return trevanqo::soak::run(lines);
}
