#include "tools/receiver_hints.h"

#include "receiver/decode_reasons.h"
#include "receiver/rmc_decoder.h"
#include "tools/visible_bytes.h"

namespace trevanqo::tools {

namespace {

// "field 8 (course) is empty" -> "empty course fields".
std::string null_field_words(std::string_view reason_group) {
    const std::size_t open = reason_group.find('(');
    const std::size_t close = reason_group.find(')', open);
    if (open == std::string_view::npos || close == std::string_view::npos) return "empty fields";
    const std::string_view name = reason_group.substr(open + 1, close - open - 1);
    if (name == "time" || name == "date") return "no time and date before a fix";
    return "empty " + std::string(name) + " fields";
}

}  // namespace

ReceiverHints::ReceiverHints(bool any_talker, bool accept_null_fields, std::function<void(const std::string&)> print)
    : any_talker_(any_talker), accept_null_fields_(accept_null_fields), print_(std::move(print)) {}

void ReceiverHints::saw(const receiver::SentenceOutcome& outcome) {
    using receiver::SentenceResult;
    if (outcome.result == SentenceResult::OtherTalker && outcome.sentence.size() > 3) {
        // The receiver stops at the talker, so it has not seen the fields.
        // A receiver that sends $GNRMC with an empty course wants both
        // options: the decoder, taking any talker, says whether the fields
        // would also have stopped the decode, so that one line tells both.
        std::string null_group;
        if (!accept_null_fields_ && null_fields_.empty()) {
            const receiver::RmcDecode fields =
                receiver::decode_rmc(outcome.sentence, receiver::RmcTalkers::Any);
            if (!fields.complete && fields.null_field_only) {
                std::string reason;
                receiver::describe_failure(fields.failure, reason, null_group);
            }
        }
        const bool new_talker = note_talker(outcome.sentence.substr(1, 2));
        const bool new_null_field = !null_group.empty() && note_null_field(null_group);
        if (new_talker || new_null_field) tell();
    } else if (outcome.result == SentenceResult::Failed && outcome.null_field_only) {
        null_field(outcome.reason_group);
    }
}

void ReceiverHints::other_talker(std::string_view talker) {
    if (note_talker(talker)) tell();
}

void ReceiverHints::null_field(std::string_view reason_group) {
    if (note_null_field(reason_group)) tell();
}

bool ReceiverHints::note_talker(std::string_view talker) {
    if (any_talker_ || !talker_.empty()) return false;
    talker_ = talker.empty() ? std::string("??") : visible(talker);  // the receiver's bytes, shown safely
    return true;
}

bool ReceiverHints::note_null_field(std::string_view reason_group) {
    if (accept_null_fields_ || !null_fields_.empty()) return false;
    null_fields_ = null_field_words(reason_group);
    return true;
}

void ReceiverHints::tell() {
    std::string what, options;
    if (!talker_.empty()) {
        what = "$" + talker_ + "RMC";
        options = " --any-talker";
    }
    if (!null_fields_.empty()) {
        what += (what.empty() ? "" : " and ") + null_fields_;
        options += " --accept-null-fields";
    }
    print_("trevanqo: the receiver sends " + what + ": add" + options);
}

}  // namespace trevanqo::tools
