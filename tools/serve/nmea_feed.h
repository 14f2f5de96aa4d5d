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
    };

    // Resynchronises, checks and decodes one framed sentence.
    Outcome read(std::string_view framed);
    // Joins the sentence just read, when it decoded, into its cycle: the
    // reports it made ready go to `reports`. Apart from read(), so that
    // a caller hands on the sentence before the reports it closes.
    void assemble(const Outcome& read, nmea::EpochAssembler::Reports& reports) {
        if (read.decoded.ok()) epochs_.add(update_, reports);
    }
    void finish(nmea::EpochAssembler::Reports& reports) { epochs_.finish(reports); }
    const nmea::EpochAssembler& epochs() const { return epochs_; }

private:
    nmea::EpochAssembler epochs_;
    nmea::SentenceUpdate update_;
};

}  // namespace trevanqo::tools::serve
