// The table of sentence decoders: one row per sentence name, with the
// fewest fields a sentence of that name must have and its decoder. Any
// talker decodes (GP, GL, GA, GB, BD, GN, GQ...): the name is the last
// three letters of the address.
//
// decode_sentence() is pure: a sentence in (from "$" to the checksum
// suffix, without line end), an update out, no allocation, no state. It
// does not check the checksum (the framing does, see
// receiver/sentence_resync.h); it strips the suffix from the last field.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "nmea/sentence_update.h"

namespace trevanqo::nmea {

enum class DecodeFault : std::uint8_t {
    None,
    UnknownSentence,  // no row for the name (or no address at all)
    TooFewFields,     // fewer fields than the row asks
    Malformed,        // a field's text is not its form: `field` names it
};

struct DecodeResult {
    DecodeFault fault = DecodeFault::None;
    int field = 0;                 // 1-based, the first field that failed
    std::string_view field_name;   // "latitude", "fix quality"...
    bool ok() const { return fault == DecodeFault::None; }
    friend bool operator==(const DecodeResult&, const DecodeResult&) = default;
};

class SentenceFields;

struct DecoderRow {
    std::string_view name;   // "RMC"
    SentenceName sentence;
    int fewest_fields;       // after the address
    DecodeResult (*decode)(const SentenceFields&, SentenceUpdate&);
};

std::span<const DecoderRow> decoder_table();

// The row for a sentence's address ("GNGGA"), or null.
const DecoderRow* find_decoder(std::string_view address);

DecodeResult decode_sentence(std::string_view sentence, SentenceUpdate& update);

}  // namespace trevanqo::nmea
