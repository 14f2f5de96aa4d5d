// What became of one sentence that the framing handed on (or that the
// simulator fed), for tools that explain a log: the receiver calls its
// sentence observer with one of these after the sentence's decode.
#pragma once

#include <cstdint>
#include <string_view>

namespace trevanqo::receiver {

enum class SentenceResult : std::uint8_t {
    Decoded,           // an RMC sentence decoded to the end
    NotRmc,            // another sentence
    ChecksumRejected,  // its checksum did not match; not decoded
    Failed,            // an RMC sentence whose decode stopped part-way
    OtherTalker,       // an RMC sentence of another talker than GP, not taken
};

struct SentenceOutcome {
    // 1-based number of the line the sentence came from, counting every
    // line the framer has cut (those it dropped too), so a tool that feeds
    // a file sees the file's line number. 0 for the simulator's sentence.
    std::uint64_t line = 0;
    std::string_view sentence = {};  // as handed on, checksum suffix included
    SentenceResult result = SentenceResult::NotRmc;
    // Why it was not decoded to the end, e.g. "field 8 (course) is empty",
    // "field 9 (date) 310299 is not a valid date", "checksum 7B, computed
    // 71", "talker GN"; empty for Decoded and NotRmc.
    std::string_view reason = {};
    // The same without the field's value, for counting reasons:
    // "field 9 (date) is not a valid date".
    std::string_view reason_group = {};
    // The decode failed only for null fields that Accept_Null_Fields takes.
    bool null_field_only = false;
};

}  // namespace trevanqo::receiver
