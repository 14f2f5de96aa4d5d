// The receiver's framed sentences into the daemon's reports, for serve
// and for decode --format gpsd: each sentence is resynchronised after a
// failed checksum (receiver/sentence_resync.h), decoded by the table of
// nmea/decoder_table.h and joined into cycles by nmea/epoch_assembler.h.
//
// It also says which sentences may go to clients watching NMEA: those that
// pass their checksum, and those without one that decode. A line with a
// wrong checksum, or binary bytes that happen to start with "$", never do.
#pragma once

#include <string_view>

#include "nmea/decoder_table.h"
#include "nmea/epoch_assembler.h"

namespace trevanqo::tools::serve {

class NmeaFeed {
public:
    struct Outcome {
        bool pass = false;          // hand `sentence` on to NMEA watchers
        std::string_view sentence;  // the sentence after resynchronising
        bool checksum_failed = false;
        nmea::DecodeResult decoded;  // UnknownSentence too when the checksum failed
        nmea::EpochAssembler::Ready ready;
    };

    Outcome add(std::string_view framed);
    nmea::EpochAssembler::Ready finish() { return epochs_.finish(); }
    const nmea::EpochAssembler& epochs() const { return epochs_; }

private:
    nmea::EpochAssembler epochs_;
    nmea::SentenceUpdate update_;
};

}  // namespace trevanqo::tools::serve
