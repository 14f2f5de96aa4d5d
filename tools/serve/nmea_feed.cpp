#include "tools/serve/nmea_feed.h"

#include "nmea/decoder_table.h"
#include "receiver/nmea_checksum.h"
#include "receiver/sentence_resync.h"

namespace trevanqo::tools::serve {

NmeaFeed::Outcome NmeaFeed::read(std::string_view framed) {
    Outcome out;
    out.sentence = receiver::resync_sentence(framed);
    const receiver::Checksum checksum = receiver::check_sentence(out.sentence);
    if (checksum == receiver::Checksum::Invalid) {
        out.checksum_failed = true;
        out.decoded = {nmea::DecodeFault::UnknownSentence, 0, "checksum"};
        return out;
    }
    out.decoded = nmea::decode_sentence(out.sentence, update_);
    // A sentence of another kind with a good checksum is still the
    // receiver's; without a checksum only a decoded one is trusted.
    out.pass = out.decoded.ok() || checksum == receiver::Checksum::Valid;
    return out;
}

}  // namespace trevanqo::tools::serve
