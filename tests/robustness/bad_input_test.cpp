// Bad input on a real serial line: each row is fed through a
// pseudo-terminal into a running receiver (LinuxPlatform, headless, its
// termios control and the GLib loop) and must give exactly the events
// that the framing and decoding rules give, nothing more.
//
// Every row runs between two good sentences: BEFORE, decoded first (it
// also warms the receiver up before memory is measured), and AFTER,
// which must still be decoded once the bad input has gone by. A row's
// bytes go out chunk by chunk, the loop running until the receiver has
// read each chunk, so a row that splits its input is really read in
// those pieces. Resident memory may grow by no more than MAX_GROWTH over
// a row, whatever the row sends: the framer keeps one bounded line.
//
// What the rules give, in short: a line ends at CR LF only; a line over
// 4096 characters is dropped whole; a line's sentence runs from its first
// "$" (the framing does not resync at a later one), so the good sentence
// whose CR LF ends an unterminated run goes down with it; a sentence whose
// checksum does not match is not decoded; numbers, dates and times are
// strict; a field that passes is published as it is, since a reading
// validates nothing; a field that fails publishes nothing.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <chrono>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "expected_events.h"
#include "nmea_text.h"
#include "platform/glib_main_loop.h"
#include "pty_receiver.h"
#include "resident_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define TREVANQO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TREVANQO_ASAN 1
#endif
#endif

namespace trevanqo::robustness {
namespace {

using namespace std::chrono_literals;

// A stall this long without the receiver reading a byte fails the row.
constexpr auto STALL = 10s;
constexpr std::int64_t MAX_GROWTH = 512 * 1024;
constexpr std::size_t MAX_LINE = 4096;

// The good sentences around every row. The Singles are those the angle
// conversion gives; the Dates count days since 1899-12-30.
const std::string BEFORE = with_checksum("GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E");
const Event BEFORE_EVENT = new_reading(49.274169921875f, -123.18533325195312f, 0.5f, 54.7f, 34657.95469907407);
const std::string AFTER = with_checksum("GPRMC,081836,A,3751.65,S,14507.36,E,000.0,360.0,130998,011.3,E");
const Event AFTER_EVENT = new_reading(-37.86083221435547f, 145.1226806640625f, 0.0f, 360.0f, 36051.34625);

// The probe inside the bad input: decoded wherever the rules let it through.
const std::string PROBE_BODY = "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
const std::string PROBE = with_checksum(PROBE_BODY);
const std::string PROBE_BARE = without_checksum(PROBE_BODY);
const Event PROBE_EVENT = new_reading(48.11730194091797f, 11.516667366027832f, 22.4f, 84.4f, 34416.52452546296);

// A good sentence sent right after an unterminated run: its CR LF ends
// the run's line. Without a checksum it is lost with it, and the run's line
// is decoded by its first sentence's fields; with one, the line fails that
// checksum and is tried again from each later "$" (only printable parts
// count), so the sentence itself decodes: latitude 51.5.
const std::string LOST_BODY = "GPRMC,101010,A,5130.000,N,00007.500,W,001.0,090.0,010120,,,";
const std::string LOST = without_checksum(LOST_BODY);
const std::string LOST_CHECKED = with_checksum(LOST_BODY);
const Event LOST_CHECKED_EVENT = new_reading(51.5f, -0.125f, 1.0f, 90.0f, 43831.42372685185);

struct FieldChange {
    std::size_t index;  // 0 = "GPRMC"
    std::string_view text;
};

// The probe's body with some fields replaced.
std::string probe_with(std::initializer_list<FieldChange> changes) {
    std::vector<std::string> fields(1);
    for (char c : PROBE_BODY) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    for (const FieldChange& change : changes) fields.at(change.index) = change.text;
    std::string body = fields[0];
    for (std::size_t i = 1; i < fields.size(); ++i) body += "," + fields[i];
    return body;
}

// The probe with one field replaced, with its checksum, as a line.
std::string probe_line_with(std::size_t index, std::string_view text) {
    return line(with_checksum(probe_with({{index, text}})));
}

Event probe_event(void (*change)(Event&)) {
    Event event = PROBE_EVENT;
    change(event);
    return event;
}

std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// `length` bytes of every value, NUL and bytes above 0x7F included, with
// "$", lone CRs and lone LFs among them but never a CR LF.
std::string noise_without_line_end(std::size_t length, unsigned seed) {
    std::minstd_rand random(seed);
    std::string out(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = static_cast<char>(random() & 0xFF);
        if (out[i] == '\n' && i > 0 && out[i - 1] == '\r') out[i] = '$';
    }
    return out;
}

// Characters before the "$" of `sentence` that make its line exactly
// `length` characters long (CR LF not counted).
std::string padded_to(std::size_t length, const std::string& sentence) {
    return std::string(length - sentence.size(), '~') + sentence;
}

struct Step {
    enum class Action { Write, VanishAndReturn };
    Action action = Action::Write;
    // Each chunk is one write; the loop runs until the receiver has read it.
    std::vector<std::string> chunks{};
    // At least this long from the start of one chunk to the next.
    std::chrono::milliseconds pace{0};
};

Step write(std::string bytes) { return {.chunks = {std::move(bytes)}}; }
Step pieces(const std::string& bytes, std::size_t size) {
    Step step;
    for (std::size_t at = 0; at < bytes.size(); at += size) step.chunks.push_back(bytes.substr(at, size));
    return step;
}
Step bytewise(const std::string& bytes) { return pieces(bytes, 1); }
Step vanish_and_return() { return {.action = Step::Action::VanishAndReturn}; }

struct Row {
    int line;
    std::string legend;
    std::vector<Step> steps{};
    std::vector<Event> expected{};  // between BEFORE's and AFTER's
};

void PrintTo(const Row& row, std::ostream* out) { *out << "row at line " << row.line << ": " << row.legend; }

// Ten thousand good sentences whose speeds count up, fed at about
// 10 000 a second: 100 chunks of 100 sentences, 10 ms apart.
Row flood(int source_line) {
    Row row{.line = source_line, .legend = "a flood of 10000 sentences a second, for a second"};
    Step step;
    step.pace = 10ms;
    for (int chunk = 0; chunk < 100; ++chunk) {
        std::string bytes;
        for (int i = chunk * 100; i < (chunk + 1) * 100; ++i) {
            char digits[8];
            const std::string_view whole(digits, std::to_chars(digits, digits + sizeof digits, 1000 + i / 10).ptr - digits);
            const std::string speed = std::string(whole) + "." + static_cast<char>('0' + i % 10);  // 1000.0 ... 1999.9
            bytes += probe_line_with(7, speed);
            float expected_speed = 0;
            std::from_chars(speed.data(), speed.data() + speed.size(), expected_speed);
            Event event = PROBE_EVENT;
            event.speed = expected_speed;
            row.expected.push_back(event);
        }
        step.chunks.push_back(std::move(bytes));
    }
    row.steps.push_back(std::move(step));
    return row;
}

std::vector<Row> rows() {
    const std::string overlong = line(padded_to(MAX_LINE + 1, PROBE));
    std::vector<Row> table = {
        // The line bound: 4096 characters before the CR LF are a line,
        // one more is dropped whole, however it arrives.
        {__LINE__, "a line of exactly 4096 characters is kept", {write(line(padded_to(MAX_LINE, PROBE)))}, {PROBE_EVENT}},
        {__LINE__, "a line of 4097 characters in one chunk is dropped", {write(overlong)}, {}},
        {__LINE__, "a line of 4097 characters in 64-byte chunks is dropped", {pieces(overlong, 64)}, {}},
        {__LINE__, "an overlong line whose CR and LF come in two chunks ends at that CR LF",
         {write(padded_to(3 * MAX_LINE, PROBE) + "\r"), write("\n" + line(PROBE))}, {PROBE_EVENT}},

        // Unterminated runs: their line is ended by the next CR LF, that of LOST.
        {__LINE__, "an LF-only stream under the bound, without checksums, decodes as its first sentence",
         {write(repeated(PROBE_BARE + "\n", 10)), write(line(LOST))}, {PROBE_EVENT}},
        // Nine, not ten: an even number of identical sentences cancels out
        // of the XOR, and the line would pass LOST's checksum.
        {__LINE__, "an LF-only stream under the bound, ended by a sentence with a checksum, gives that sentence",
         {write(repeated(PROBE + "\n", 9)), write(line(LOST_CHECKED))}, {LOST_CHECKED_EVENT}},
        {__LINE__, "an LF-only stream over the bound is dropped whole",
         {pieces(repeated(PROBE_BARE + "\n", 100), 512), write(line(LOST))}, {}},
        {__LINE__, "a CR-only stream under the bound, without checksums, decodes as its first sentence",
         {write(repeated(PROBE_BARE + "\r", 10)), write(line(LOST))}, {PROBE_EVENT}},
        {__LINE__, "a CR-only stream over the bound is dropped whole",
         {pieces(repeated(PROBE_BARE + "\r", 100), 512), write(line(LOST))}, {}},
        {__LINE__, "1 MB without a line end is dropped with the line that ends it",
         {pieces(noise_without_line_end(1 << 20, 7), 4096), write(line(LOST))}, {}},
        {__LINE__, "a port that vanishes mid-sentence keeps the half line, which swallows the next sentence",
         {write(PROBE.substr(0, 18)), vanish_and_return(), write(line(LOST))}, {}},

        // Bytes are characters of the same code: NUL and bytes above 0x7F
        // pass through the line and the framing unchanged, so checksums
        // computed over them match.
        {__LINE__, "NUL bytes: a line of NULs, NULs before the $, a NUL in an ignored and in a number field",
         {write(std::string(5, '\0') + "\r\n"), write(std::string(3, '\0') + line(PROBE)),
          write(probe_line_with(10, std::string("003.1\0", 6))), write(probe_line_with(3, std::string("4807.038\0", 9)))},
         {PROBE_EVENT, PROBE_EVENT}},
        {__LINE__, "bytes above 0x7F: a line of them, before the $, as a hemisphere and in a number field",
         {write("\x80\xA0\xD3\xFF\r\n"), write("\xFF\xFE" + line(PROBE)),
          // 0xD3 is no "S" (though its low seven bits are): the latitude stays north.
          write(probe_line_with(4, "\xD3")), write(probe_line_with(7, "022.4\xB2"))},
         {PROBE_EVENT, PROBE_EVENT}},
        {__LINE__, "a sentence split at every byte is decoded once", {bytewise(line(PROBE))}, {PROBE_EVENT}},

        // Numbers: strict, rounded to a Single, beyond the Single range a failure.
        {__LINE__, "a speed beyond the Single range publishes nothing", {write(probe_line_with(7, "1" + std::string(39, '0')))}, {}},
        {__LINE__, "the largest Single as a speed is published",
         {write(probe_line_with(7, "340282346638528859811704183484516925440"))},
         {probe_event([](Event& e) { e.speed = FLT_MAX; })}},
        {__LINE__, "a latitude whose degrees pass 32767 publishes nothing", {write(probe_line_with(3, "3276800"))}, {}},
        {__LINE__, "latitudes just inside the 16-bit degrees are published as they are",
         {write(probe_line_with(3, "3276799")), write(probe_line_with(3, "-3276800"))},
         {probe_event([](Event& e) { e.latitude = 32768.6484375f; }),
          probe_event([](Event& e) { e.latitude = -32768.0f; })}},
        {__LINE__, "a latitude field of -1234.5 is published negative, and positive with S",
         {write(probe_line_with(3, "-1234.5")), write(line(with_checksum(probe_with({{3, "-1234.5"}, {4, "S"}}))))},
         {probe_event([](Event& e) { e.latitude = -12.575000762939453f; }),
          probe_event([](Event& e) { e.latitude = 12.575000762939453f; })}},
        {__LINE__, "a negative speed and direction are published",
         {write(line(with_checksum(probe_with({{7, "-5.5"}, {8, "-90.0"}}))))},
         {probe_event([](Event& e) {
             e.speed = -5.5f;
             e.direction = -90.0f;
         })}},
        // The Single 100.64999389648438, shown as 100.6500.
        {__LINE__, "a latitude field of 9999 gives 100.65", {write(probe_line_with(3, "9999"))},
         {probe_event([](Event& e) { e.latitude = 100.64999389648438f; })}},
        {__LINE__, "number fields with a blank, an exponent or two points publish nothing",
         {write(probe_line_with(7, " 22.4")), write(probe_line_with(7, "2.24e1")), write(probe_line_with(8, "84.4.0"))}, {}},

        // Dates: a real calendar date or nothing.
        {__LINE__, "month 13 publishes nothing", {write(probe_line_with(9, "231394"))}, {}},
        {__LINE__, "day 0 publishes nothing", {write(probe_line_with(9, "000394"))}, {}},
        {__LINE__, "29 February is a date in 2000 and none in 2001",
         {write(probe_line_with(9, "290200")), write(probe_line_with(9, "290201"))},
         {probe_event([](Event& e) { e.gmt = 36585.52452546296; })}},

        // Status: anything but "A" is no fix, an empty field too.
        {__LINE__, "an empty status is an unlocked fix at the sentence's time",
         {write(probe_line_with(2, ""))},
         // The position, speed and track stay those of BEFORE.
         {unlocked(*BEFORE_EVENT.latitude, *BEFORE_EVENT.longitude, *BEFORE_EVENT.speed, *BEFORE_EVENT.direction,
                   *PROBE_EVENT.gmt)}},
    };
    table.push_back(flood(__LINE__));
    return table;
}

std::string test_name(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    for (char c : info.param.legend) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (word)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

class BadInput : public ::testing::TestWithParam<Row> {
protected:
    void run(PtyReceiver& rig, const Step& step) {
        if (step.action == Step::Action::VanishAndReturn) {
            ASSERT_TRUE(rig.vanish_and_return(STALL)) << rig.receiver().Last_Port_Error();
            return;
        }
        auto next_start = std::chrono::steady_clock::now();
        for (const std::string& chunk : step.chunks) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_start - std::chrono::steady_clock::now());
            if (wait > 0ms) platform::iterate_for(nullptr, wait);
            next_start += step.pace;
            rig.write(chunk);
            ASSERT_TRUE(rig.await_consumed(STALL)) << "the receiver read " << rig.bytes_read() << " of "
                                                   << rig.bytes_written() << " bytes";
        }
    }
};

TEST_P(BadInput, GivesTheEventsOfTheRulesAndKeepsDecoding) {
    const Row& row = GetParam();
    SCOPED_TRACE(::testing::PrintToString(row));
    std::vector<Event> expected = {BEFORE_EVENT};
    expected.insert(expected.end(), row.expected.begin(), row.expected.end());
    expected.push_back(AFTER_EVENT);

    EventCheck check(expected);
    PtyReceiver rig(&check);
    check.watch(rig.receiver());
    ASSERT_TRUE(rig.port_shown_open()) << rig.receiver().Last_Port_Error();

    rig.write(line(BEFORE));
    ASSERT_TRUE(rig.await_consumed(STALL));
    const std::int64_t resident_before = resident_bytes();

    for (const Step& step : row.steps) {
        ASSERT_NO_FATAL_FAILURE(run(rig, step));
    }
    rig.write(line(AFTER));
    ASSERT_TRUE(rig.await_consumed(STALL));
    const std::int64_t growth = resident_bytes() - resident_before;

    EXPECT_TRUE(check.all_matched()) << check.report();
    EXPECT_TRUE(rig.port_shown_open());
#ifndef TREVANQO_ASAN
    // (AddressSanitizer keeps freed blocks in quarantine, so there the
    // figure says nothing about the receiver.)
    EXPECT_LT(growth, MAX_GROWTH) << "resident memory grew by " << growth << " bytes";
#endif
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInput, ::testing::ValuesIn(rows()), test_name);

}  // namespace
}  // namespace trevanqo::robustness
