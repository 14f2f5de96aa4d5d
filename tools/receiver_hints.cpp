#include "tools/receiver_hints.h"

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
    if (outcome.result == SentenceResult::OtherTalker && outcome.sentence.size() > 3)
        other_talker(outcome.sentence.substr(1, 2));
    else if (outcome.result == SentenceResult::Failed && outcome.null_field_only)
        null_field(outcome.reason_group);
}

void ReceiverHints::other_talker(std::string_view talker) {
    if (any_talker_ || !talker_.empty()) return;
    talker_ = talker.empty() ? std::string("??") : std::string(talker);
    tell();
}

void ReceiverHints::null_field(std::string_view reason_group) {
    if (accept_null_fields_ || !null_fields_.empty()) return;
    null_fields_ = null_field_words(reason_group);
    tell();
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
