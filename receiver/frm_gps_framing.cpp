// The framing step, run at every OnComm: every complete line buffered is
// framed, in order (see sentence_framer.h for the policy). A sentence is
// shown in LastSentence; one whose checksum does not match goes no
// further, every other one goes to the decoder. A line whose checksum
// fails, or that has binary bytes for an address, is first tried again
// from each later "$" (sentence_resync.h).
//
// The step stops after the current line when the component lets go or an
// event handler closes the port; the rest stays buffered for the next
// notification. The buffer reaches its new state before the sentence is
// shown or decoded, so a notification nested inside an event handler
// finds it consistent.
#include "receiver/frm_gps.h"

#include "receiver/decode_reasons.h"
#include "receiver/nmea_checksum.h"
#include "receiver/sentence_resync.h"

namespace trevanqo::receiver {

namespace {
struct DepthGuard {
    explicit DepthGuard(int& depth) : depth_(++depth) {}
    ~DepthGuard() { --depth_; }
    int& depth_;
};
}  // namespace

void frmGPS::frame_buffered_lines() {
    mInput_Buffer.append_with([this](std::string& buffer) { COM_Port->append_input(buffer); });

    const DepthGuard guard(framing_depth_);
    const auto depth = static_cast<std::size_t>(framing_depth_);
    if (shown_.sentences.size() < depth) shown_.sentences.resize(depth);
    Latin1Text& sentence = shown_.sentences[depth - 1];
    const std::uint64_t closures_at_start = port_closures_;
    while (!detached_ && port_closures_ == closures_at_start) {
        const std::optional<std::string_view> next = mInput_Buffer.next_sentence();
        if (!next) break;
        std::string_view chosen = *next;
        ChecksumCheck checksum = inspect_checksum(chosen);
        // Binary bytes with a "$" before the real sentence (sentence_resync.h).
        if (const std::optional<std::string_view> later = later_valid_sentence(chosen, checksum.result)) {
            chosen = *later;
            checksum = inspect_checksum(chosen);
        }
        // The one copy of the sentence: the framer's buffer may move under
        // a nested step, the copy stays until this depth frames again.
        sentence.bytes.assign(chosen);
        hand_on(sentence, checksum, mInput_Buffer.line_number());
    }
}

void frmGPS::hand_on(const Latin1Text& shown, const ChecksumCheck& checksum, std::uint64_t line) {
    ++statistics_.framed;
    const std::string_view sentence = shown.bytes;
    window_.set_text(Control::LastSentence, shown);
    if (checksum.result == Checksum::Invalid) {
        ++statistics_.checksum_rejected;
        if (sentence_observer_) {
            describe_checksum(checksum.given, checksum.computed, reason_, reason_group_);
            report_outcome({.line = line, .sentence = sentence, .result = SentenceResult::ChecksumRejected,
                            .reason = reason_, .reason_group = reason_group_});
        }
        return;
    }
    Parse_Sentence(sentence, line);
}

}  // namespace trevanqo::receiver
