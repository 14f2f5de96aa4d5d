// Fuzz target: the receiver's framing and decoding, fed in arbitrary chunks.
//
// Input layout: byte 0 holds options (bit 0 Accept_Any_Talker, bit 1 the
// NewReading handler swaps in a fresh reading, bit 2 it empties the live
// reading, bit 3 it closes and reopens the port, bit 4 the event handlers
// feed the next chunk themselves, up to 4 notifications deep, bit 5 the
// display writes its texts under de_DE.UTF-8 instead of C, bit 6
// Accept_Null_Fields); the low
// nibble of byte 1 tells how many chunk-size bytes follow (1-16). Each size
// byte b gives a chunk of b + 1 bytes below 240, else (b - 239) * 512
// bytes, used in turn. The rest is the serial stream, fed through a real
// receiver on the text-feed platform, loaded and with its port open.
//
// What must hold, besides no crash, leak or undefined behaviour:
// - The framer keeps at most one line's bound (plus a CR that may start the
//   line end) once a chunk's lines are taken, and the bound plus that chunk
//   while they are; and the heap the receiver holds stays flat.
// - The sentences framed do not depend on the chunking.
// - The receiver's events are exactly those the rules give for those
//   sentences (each resynchronised after a failed checksum, as the framing
//   step does): a checksum-rejected sentence gives nothing, a complete
//   locked RMC gives NewReading with the decoded values (finite Singles, a
//   Date of 1930-2029), a complete unlocked RMC gives Unlocked, anything
//   else nothing (there is no heartbeat, so the no-data display never
//   comes up). When the handler closes the port, the framing stops after
//   that line, so the events are a prefix of those.
// - The receiver's counts agree with the sentences.
// - The sentence observer sees every framed sentence once, with the line
//   number and result that the whole stream gives, a reason exactly when
//   the sentence was not decoded to the end (when no handler feeds or
//   closes the port: then the order or the count may differ).
#include <sanitizer/allocator_interface.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/invariant.h"
#include "automation/locale_facts.h"
#include "receiver/frm_gps.h"
#include "receiver/latin1.h"
#include "receiver/nmea_checksum.h"
#include "receiver/sentence_resync.h"
#include "receiver/rmc_decoder.h"
#include "receiver/sentence_framer.h"
#include "receiver/text_feed.h"

const char* const trevanqo::fuzzing::target_name = "framing";

namespace {

using namespace trevanqo;
using namespace trevanqo::receiver;

using fuzzing::check;
using fuzzing::fail;

struct Options {
    bool any_talker = false;
    bool swap_reading = false;
    bool empty_reading = false;
    bool reopen_port = false;
    bool nested_feed = false;
    bool german = false;
    bool accept_null_fields = false;
};

struct Expected {
    bool new_reading = false;  // else Unlocked
    float latitude = 0, longitude = 0, speed = 0, direction = 0;
    automation::Date gmt = 0;
    bool has_gmt = true, has_speed = true, has_direction = true;  // else left as they were
    std::string sentence;  // Last_NMEA_Sentence after it (UTF-8)
};

// Date day numbers of 1930-01-01 and 2030-01-01, the decoder's years.
constexpr double FIRST_DATE = 10959;
constexpr double END_DATE = 47484;

// A strict NMEA number: optional sign, digits, optionally "." and digits.
bool is_strict_number(std::string_view s) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    std::size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == 0) return false;
    if (i == s.size()) return true;
    if (s[i] != '.') return false;
    const std::size_t from = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from && i == s.size();
}

std::vector<std::string_view> split(std::string_view s) {
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t comma = s.find(',');
        out.push_back(s.substr(0, comma));
        if (comma == std::string_view::npos) return out;
        s.remove_prefix(comma + 1);
    }
}

// What the rules give for one framed sentence, if anything.
std::optional<Expected> expected_event(std::string_view sentence, RmcRules rules, DecodeStatistics& counts,
                                       SentenceResult& result) {
    ++counts.framed;
    if (check_sentence(sentence) == Checksum::Invalid) {
        ++counts.checksum_rejected;
        result = SentenceResult::ChecksumRejected;
        return std::nullopt;
    }
    const RmcDecode fix = decode_rmc(sentence, rules);
    if (fix.other_talker) ++counts.other_talker;
    if (fix.kind != SentenceKind::Rmc) {
        result = fix.other_talker ? SentenceResult::OtherTalker : SentenceResult::NotRmc;
        return std::nullopt;
    }
    ++(fix.complete ? counts.decoded : counts.failed);
    result = fix.complete ? SentenceResult::Decoded : SentenceResult::Failed;
    if (!fix.complete) {
        check(fix.failure.fault != FieldFault::None, "a failed decode without its fault");
        if (fix.null_field_only) ++counts.null_field_failed;
        check(!(fix.null_field_only && rules.accept_null_fields), "failed for a null field that the setting takes");
        return std::nullopt;
    }

    // A complete decode only ever comes from fields that pass the rules;
    // null fields only where the setting takes them.
    const std::vector<std::string_view> fields = split(sentence);
    check(fields.size() >= 10, "complete decode of a short sentence");
    check(fix.locked == (fields[2] == "A"), "status other than A decoded as locked");
    Expected e;
    e.has_gmt = fix.has_gmt;
    e.has_speed = fix.has_speed;
    e.has_direction = fix.has_direction;
    if (fix.has_gmt) {
        check(fields[1].size() >= 6 && fields[9].size() >= 6, "complete decode with a short time or date");
        check(fix.gmt >= FIRST_DATE && fix.gmt < END_DATE, "decoded date outside 1930-2029");
    } else {
        check(rules.accept_null_fields && !fix.locked && fields[1].empty() && fields[9].empty(),
              "GMT left as it was for another sentence than an unlocked one without time and date");
    }
    check(fix.has_speed || (rules.accept_null_fields && fields[7].empty()), "speed left for a field that is not null");
    check(fix.has_direction || (rules.accept_null_fields && fields[8].empty()),
          "course left for a field that is not null");
    e.new_reading = fix.locked;
    e.gmt = fix.gmt;
    e.sentence = latin1_to_utf8(sentence);
    if (fix.locked) {
        for (int i : {3, 5}) check(is_strict_number(fields[i]), "a number field off the grammar was decoded");
        for (int i : {7, 8})
            check(is_strict_number(fields[i]) || fields[i].empty(), "a number field off the grammar was decoded");
        check(std::isfinite(fix.latitude) && std::isfinite(fix.longitude) && std::isfinite(fix.speed) &&
                  std::isfinite(fix.direction),
              "decoded a Single that is not finite");
        check(fix.south == (fields[4] == "S") && fix.west == (fields[6] == "W"), "hemisphere misread");
        e.latitude = fix.south ? -fix.latitude : fix.latitude;
        e.longitude = fix.west ? -fix.longitude : fix.longitude;
        e.speed = fix.speed;
        e.direction = fix.direction;
    }
    return e;
}

// The stream in chunks, through a framer alone (checking its bounds and
// that it frames what the whole stream frames) and through the receiver.
class Feeder {
public:
    Feeder(std::string_view stream, const std::vector<std::size_t>& sizes, const std::vector<std::string>& sentences,
           TextFeedPlatform& platform)
        : stream_(stream), sizes_(sizes), sentences_(sentences), platform_(platform) {}

    bool done() const { return at_ >= stream_.size(); }
    std::size_t framed() const { return framed_; }

    void feed_next() {
        const std::string_view chunk = stream_.substr(at_, sizes_[turn_++ % sizes_.size()]);
        at_ += chunk.size();

        framer_.append(chunk);
        check(framer_.buffered() <= SentenceFramer::MAX_LINE + 1 + chunk.size(), "framer holds more than a line and a chunk");
        while (auto s = framer_.next_sentence()) {
            check(framed_ < sentences_.size() && resync_sentence(*s) == sentences_[framed_],
                  "the sentences framed depend on the chunking");
            ++framed_;
        }
        check(framer_.buffered() <= SentenceFramer::MAX_LINE + 1, "framer keeps more than one bounded line");

        platform_.feed(chunk);
    }

private:
    std::string_view stream_;
    const std::vector<std::size_t>& sizes_;
    const std::vector<std::string>& sentences_;
    TextFeedPlatform& platform_;
    SentenceFramer framer_;
    std::size_t at_ = 0;
    std::size_t turn_ = 0;
    std::size_t framed_ = 0;
};

class Checker final : public ReceiverEvents {
public:
    Checker(const std::vector<Expected>& expected, const Options& options, Feeder& feeder)
        : expected_(expected), options_(options), feeder_(feeder) {}

    frmGPS* receiver = nullptr;
    std::size_t seen = 0;

    void NewReading(automation::Ref<GPS_Reading>& Position) override {
        const Expected& e = next();
        check(e.new_reading, "NewReading where the rules give Unlocked");
        check(Position.get() != nullptr, "NewReading without a reading");
        const GPS_Reading& r = *Position;
        check(r.Locked(), "NewReading with an unlocked reading");
        check(r.Latitude() == e.latitude && r.Longitude() == e.longitude && (!e.has_speed || r.Speed() == e.speed) &&
                  (!e.has_direction || r.Direction() == e.direction) && (!e.has_gmt || r.GMT() == e.gmt),
              "NewReading's values differ from the decoded sentence");
        check(receiver->Locked(), "receiver not locked at NewReading");
        check(receiver->Last_NMEA_Sentence() == e.sentence, "Last_NMEA_Sentence is not the decoded sentence");
        read_window();
        check(receiver->window().text(Control::LastSentence) == e.sentence, "the window shows another sentence");
        if (options_.swap_reading) Position = GPS_Reading::create();
        if (options_.empty_reading) Position = nullptr;
        if (options_.reopen_port) {
            receiver->Disable();
            receiver->Enable();
        }
        feed_nested();
    }
    void Unlocked() override {
        const Expected& e = next();
        check(!e.new_reading, "Unlocked where the rules give NewReading");
        check(!receiver->Locked(), "receiver locked at Unlocked");
        check(receiver->Last_NMEA_Sentence() == e.sentence, "Last_NMEA_Sentence is not the decoded sentence");
        read_window();
        feed_nested();
    }
    void NoData() override { fail("NoData without a heartbeat"); }

private:
    const Expected& next() {
        check(seen < expected_.size(), "an event the rules do not give");
        return expected_[seen++];
    }
    // Every text, as a window view reads them when they change: the
    // display formats its values only then.
    void read_window() {
        for (std::size_t i = 0; i < CONTROL_COUNT; ++i) (void)receiver->window().text(static_cast<Control>(i));
        check(!receiver->window().text(Control::txtLatitude).empty(), "the display shows no latitude");
    }
    // The next chunk arrives inside the handler: its notification frames
    // the lines still buffered first, so the events keep their order.
    void feed_nested() {
        if (!options_.nested_feed || depth_ >= 4 || feeder_.done()) return;
        ++depth_;
        feeder_.feed_next();
        --depth_;
    }

    const std::vector<Expected>& expected_;
    const Options& options_;
    Feeder& feeder_;
    int depth_ = 0;
};

bool in_german = false;

void use_locale(bool german) {
    if (german == in_german) return;
    setenv("LC_ALL", german ? "de_DE.UTF-8" : "C", 1);
    automation::refresh_user_locale();
    in_german = german;
}

std::size_t chunk_size(std::uint8_t b) { return b < 240 ? b + 1u : (b - 239u) * 512u; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("LC_ALL", "C", 1);
    automation::refresh_user_locale();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    Options options;
    options.any_talker = data[0] & 1;
    options.swap_reading = data[0] & 2;
    options.empty_reading = data[0] & 4;
    options.reopen_port = data[0] & 8;
    options.nested_feed = data[0] & 16;
    options.german = data[0] & 32;
    options.accept_null_fields = data[0] & 64;
    use_locale(options.german);
    const std::size_t size_bytes = (data[1] & 15) + 1u;
    if (size < 2 + size_bytes) return 0;
    std::vector<std::size_t> sizes;
    std::size_t largest_chunk = 0;
    for (std::size_t i = 0; i < size_bytes; ++i) {
        sizes.push_back(chunk_size(data[2 + i]));
        largest_chunk = std::max(largest_chunk, sizes.back());
    }
    const std::string_view stream(reinterpret_cast<const char*>(data) + 2 + size_bytes, size - 2 - size_bytes);
    const RmcRules rules{.talkers = options.any_talker ? RmcTalkers::Any : RmcTalkers::GpsOnly,
                         .accept_null_fields = options.accept_null_fields};

    // The sentences and their events, by the rules, from the whole stream at once.
    std::vector<std::string> sentences;
    std::vector<std::uint64_t> line_numbers;
    {
        SentenceFramer whole;
        whole.append(stream);
        while (auto s = whole.next_sentence()) {
            // What the framing step hands on: the line's sentence after
            // resynchronising (receiver/sentence_resync.h).
            sentences.emplace_back(resync_sentence(*s));
            line_numbers.push_back(whole.line_number());
        }
        check(whole.buffered() <= SentenceFramer::MAX_LINE + 1, "framer keeps more than one bounded line");
    }
    DecodeStatistics counts;
    std::vector<Expected> expected;
    std::vector<SentenceResult> results(sentences.size());
    for (std::size_t i = 0; i < sentences.size(); ++i)
        if (auto e = expected_event(sentences[i], rules, counts, results[i])) expected.push_back(std::move(*e));

    // The same stream in chunks, through a framer alone and a receiver.
    auto platform = std::make_shared<TextFeedPlatform>();
    automation::Ref<frmGPS> receiver = frmGPS::create(platform);
    Feeder feeder(stream, sizes, sentences, *platform);
    Checker checker(expected, options, feeder);
    checker.receiver = receiver.get();
    receiver->set_events(&checker);
    receiver->Accept_Any_Talker(options.any_talker);
    receiver->Accept_Null_Fields(options.accept_null_fields);
    const bool in_order = !options.nested_feed && !options.reopen_port;
    std::size_t observed = 0;
    receiver->set_sentence_observer([&](const SentenceOutcome& o) {
        const bool explained = o.result == SentenceResult::ChecksumRejected || o.result == SentenceResult::Failed ||
                               o.result == SentenceResult::OtherTalker;
        check(explained == !o.reason.empty() && explained == !o.reason_group.empty(),
              "a reason for a decoded sentence, or none for one that was not");
        check(!o.null_field_only || o.result == SentenceResult::Failed, "null_field_only for a sentence that did not fail");
        if (in_order) {
            check(observed < sentences.size() && o.sentence == sentences[observed], "the observer sees another sentence");
            check(o.line == line_numbers[observed], "the observer's line number differs from the stream's");
            check(o.result == results[observed], "the observer's result differs from the rules");
        }
        ++observed;
    });
    receiver->Enable();
    receiver->live_reading();
    const std::size_t heap_at_start = __sanitizer_get_current_allocated_bytes();

    while (!feeder.done()) {
        feeder.feed_next();
        // What the receiver holds is a few bounded lines, however long the
        // stream: the framer's buffer (a line and a chunk), the sentence
        // being handled (one more for each nested notification), the last
        // sentence shown, raw and as UTF-8 (up to twice as long), the last
        // RMC as UTF-8, and the texts read back; each string's capacity up
        // to twice its length. 24 lines and two chunks cover that with room
        // (16 KiB at most seen over the corpus, 57 KiB for the worst case
        // found). The framer's own bound is checked exactly, above; this
        // catches anything else that keeps what streams through. (A handler
        // that closes the port leaves the rest of a chunk's lines buffered,
        // as it asked, so then the buffer may grow.)
        const std::size_t heap = __sanitizer_get_current_allocated_bytes();
        check(options.reopen_port || heap <= heap_at_start + 24 * SentenceFramer::MAX_LINE + 2 * largest_chunk,
              "the receiver's heap grows with the stream");
    }
    check(feeder.framed() == sentences.size(), "chunked framing lost sentences");

    if (options.reopen_port) {
        check(checker.seen <= expected.size(), "more events than the rules give");
    } else {
        check(checker.seen == expected.size(), "fewer events than the rules give");
        const DecodeStatistics& got = receiver->statistics();
        check(got.framed == counts.framed && got.decoded == counts.decoded &&
                  got.checksum_rejected == counts.checksum_rejected && got.failed == counts.failed &&
                  got.other_talker == counts.other_talker && got.null_field_failed == counts.null_field_failed,
              "the receiver's counts differ from its sentences");
        check(observed == sentences.size(), "the observer missed sentences");
    }
    receiver->set_events(nullptr);
    return 0;
}
