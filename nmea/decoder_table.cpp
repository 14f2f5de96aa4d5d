#include "nmea/decoder_table.h"

#include <array>

#include "nmea/field_text.h"
#include "nmea/sentence_decoders.h"

namespace trevanqo::nmea {

namespace {

// Fewest fields: up to the last field that 2.3 receivers already send;
// the fields that 4.10 added (RMC's navigational status, GSA's system ID,
// GSV's signal ID) are read when present.
constexpr std::array<DecoderRow, 8> TABLE{{
    {"RMC", SentenceName::RMC, 11, decoders::rmc},
    {"GGA", SentenceName::GGA, 14, decoders::gga},
    {"GSA", SentenceName::GSA, 17, decoders::gsa},
    {"GSV", SentenceName::GSV, 3, decoders::gsv},
    {"VTG", SentenceName::VTG, 8, decoders::vtg},
    {"GLL", SentenceName::GLL, 6, decoders::gll},
    {"ZDA", SentenceName::ZDA, 6, decoders::zda},
    {"GST", SentenceName::GST, 8, decoders::gst},
}};

}  // namespace

std::string_view sentence_name_text(SentenceName name) { return TABLE[static_cast<std::size_t>(name)].name; }

std::span<const DecoderRow> decoder_table() { return TABLE; }

const DecoderRow* find_decoder(std::string_view address) {
    // "GPRMC", or "BDGSV": a two-letter talker and the name.
    if (address.size() != 5) return nullptr;
    // The three letters as one number: a compare per row instead of a
    // string comparison.
    const auto code = [](std::string_view n) {
        const auto byte = [&n](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(n[i])); };
        return byte(0) << 16 | byte(1) << 8 | byte(2);
    };
    const std::uint32_t name = code(address.substr(2));
    for (const DecoderRow& row : TABLE)
        if (code(row.name) == name) return &row;
    return nullptr;
}

DecodeResult decode_sentence(std::string_view sentence, SentenceUpdate& update) {
    const SentenceFields fields(sentence);
    const DecoderRow* row = find_decoder(fields.address());
    if (!row) return {DecodeFault::UnknownSentence, 0, "sentence name"};
    if (fields.count() < static_cast<std::size_t>(row->fewest_fields))
        return {DecodeFault::TooFewFields, static_cast<int>(fields.count()) + 1, "field count"};
    update = SentenceUpdate{};
    update.sentence = row->sentence;
    update.talker = {fields.address()[0], fields.address()[1]};
    return row->decode(fields, update);
}

}  // namespace trevanqo::nmea
