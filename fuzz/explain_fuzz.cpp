// Fuzz target: what `decode --explain` prints for each sentence that was
// not decoded to the end: the receiver's reason and the sentence, made
// visible (tools/visible_bytes.h), after the line-end mending the tools do.
//
// Input layout: the first byte's bits 0 and 1 set Accept_Any_Talker and
// Accept_Null_Fields; the rest is a log, fed in one piece through the
// line-end mender and ended as decode ends its input.
//
// What must hold: every explained sentence has a reason and a reason
// group; a field's reason group is its reason without the field's value
// (the same field named first, the same words last); the printed line is
// printable ASCII alone, and its escapes read back as the bytes they
// show; the explained sentences are the input's lines in order.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/invariant.h"
#include "receiver/frm_gps.h"
#include "receiver/sentence_outcome.h"
#include "receiver/text_feed.h"
#include "tools/line_ends.h"
#include "tools/visible_bytes.h"

const char* const trevanqo::fuzzing::target_name = "explain";

namespace {

using namespace trevanqo;
using receiver::SentenceOutcome;
using receiver::SentenceResult;
using fuzzing::check;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes a visible text shows.
std::string read_back(std::string_view shown) {
    std::string bytes;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\\' && i + 3 < shown.size() && shown[i + 1] == 'x' && hex_value(shown[i + 2]) >= 0 &&
            hex_value(shown[i + 3]) >= 0) {
            bytes.push_back(static_cast<char>(hex_value(shown[i + 2]) * 16 + hex_value(shown[i + 3])));
            i += 3;
        } else {
            bytes.push_back(shown[i]);
        }
    }
    return bytes;
}

void check_visible(std::string_view bytes) {
    const std::string shown = tools::visible(bytes);
    for (char c : shown) check(c >= 0x20 && c < 0x7F, "a shown byte is not printable ASCII");
    check(read_back(shown) == bytes, "the shown text does not read back as its bytes");
}

void check_reason(const SentenceOutcome& o) {
    check(!o.reason.empty() && !o.reason_group.empty(), "an explained sentence without a reason or group");
    if (!o.reason.starts_with("field ")) return;
    const std::size_t close = o.reason_group.find(')');
    check(close != std::string_view::npos, "a field's reason group does not name the field");
    const std::string_view field = o.reason_group.substr(0, close + 1);
    const std::string_view words = o.reason_group.substr(close + 1);
    check(o.reason.starts_with(field) && o.reason.ends_with(words), "the reason group is not its reason without the value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view log(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto platform = std::make_shared<receiver::TextFeedPlatform>();
    automation::Ref<receiver::frmGPS> gps = receiver::frmGPS::create(platform);
    gps->Accept_Any_Talker(data[0] & 1);
    gps->Accept_Null_Fields(data[0] & 2);
    std::uint64_t last_line = 0;
    gps->set_sentence_observer([&](const SentenceOutcome& o) {
        check(o.line > last_line, "sentences out of line order");
        last_line = o.line;
        check(!o.sentence.empty() && o.sentence.front() == '$', "a sentence that does not start at its $");
        if (o.result == SentenceResult::Decoded || o.result == SentenceResult::NotRmc) return;
        check_reason(o);
        check_visible(o.reason);
        check_visible(o.sentence);
    });
    gps->Enable();
    tools::LineEndMender mender;
    std::string scratch;
    platform->feed(mender.mend(log, scratch));
    platform->feed(mender.end_of_input());
    gps->set_sentence_observer(nullptr);
    gps->detach();
    check_visible(log.substr(0, 256));
    return 0;
}
