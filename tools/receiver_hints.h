// The hints a tool gives when the receiver sends what one of its options
// would decode: RMC of another talker than GP (--any-talker), and RMC that
// failed only for a null field (--accept-null-fields).
//
// Each reason is told once, on stderr, the first time a sentence shows it:
//
//   trevanqo: the receiver sends $GNRMC: add --any-talker
//
// When the second reason shows up later, one line tells both, so that the
// last hint is always the whole advice, ready to copy:
//
//   trevanqo: the receiver sends $GNRMC and empty course fields: add --any-talker --accept-null-fields
//
// Both on one line from the start when one sentence shows both, as a
// $GNRMC with an empty course does: the receiver stops at its talker, so
// the hint asks the decoder whether its fields would have failed too. A reason
// the command's options already cover is never told.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "receiver/sentence_outcome.h"

namespace trevanqo::tools {

class ReceiverHints {
public:
    // `print` receives each hint line (without its line end).
    ReceiverHints(bool any_talker, bool accept_null_fields, std::function<void(const std::string&)> print);

    // What the receiver made of a sentence (its sentence observer's call):
    // hands an other talker or a null-field failure on to the two below.
    void saw(const receiver::SentenceOutcome& outcome);

    // A sentence of another talker (`talker` as in "GN") was not decoded.
    void other_talker(std::string_view talker);
    // An RMC failed only for a null field; `reason_group` names it, as in
    // "field 8 (course) is empty".
    void null_field(std::string_view reason_group);

    // Nothing more to tell: each reason was told, or an option covers it.
    bool done() const {
        return (any_talker_ || !talker_.empty()) && (accept_null_fields_ || !null_fields_.empty());
    }

private:
    // Each keeps a reason not yet told and not covered; true if it did.
    bool note_talker(std::string_view talker);
    bool note_null_field(std::string_view reason_group);
    void tell();

    bool any_talker_;
    bool accept_null_fields_;
    std::function<void(const std::string&)> print_;
    std::string talker_;       // the first other talker seen; empty: none yet
    std::string null_fields_;  // what the first null field was; empty: none yet
};

}  // namespace trevanqo::tools
