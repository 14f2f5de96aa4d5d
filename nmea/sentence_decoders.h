// One decoder per sentence, each filling only the quantities its sentence
// carries. Used through the table (decoder_table.h).
#pragma once

#include "nmea/decoder_table.h"
#include "nmea/field_text.h"

namespace trevanqo::nmea::decoders {

DecodeResult rmc(const SentenceFields& f, SentenceUpdate& u);
DecodeResult gga(const SentenceFields& f, SentenceUpdate& u);
DecodeResult gsa(const SentenceFields& f, SentenceUpdate& u);
DecodeResult gsv(const SentenceFields& f, SentenceUpdate& u);
DecodeResult vtg(const SentenceFields& f, SentenceUpdate& u);
DecodeResult gll(const SentenceFields& f, SentenceUpdate& u);
DecodeResult zda(const SentenceFields& f, SentenceUpdate& u);
DecodeResult gst(const SentenceFields& f, SentenceUpdate& u);

}  // namespace trevanqo::nmea::decoders
