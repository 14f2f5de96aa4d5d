// Fuzz target: the NMEA table and the epoch assembler on arbitrary lines.
//
// The input is split at LF into sentences; each is resynchronised as the
// framing does, decoded by the table, and, when it decodes, fed to one
// epoch assembler, whose reports are checked as they come.
//
// What must hold, besides no crash, leak or undefined behaviour:
// - The resynchronised sentence is the line itself or a part of it from a
//   later "$" that passes its checksum.
// - A decode that fails names a field within the sentence (or 0 for an
//   unknown name); one that succeeds gives an update within its counts
//   (at most 12 used, 4 in view) and its ranges (GGA quality 0-8, GSA mode
//   1-3, GSV elevations -90 to 90 and azimuths 0-359, finite decimals).
// - Every TPV has a mode of 1-3, a latitude within [-90, 90] and a
//   longitude within [-180, 180) that is never -0, and SKY counts no more
//   satellites used than it lists.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/invariant.h"
#include "nmea/decoder_table.h"
#include "nmea/epoch_assembler.h"
#include "nmea/field_text.h"
#include "receiver/nmea_checksum.h"
#include "receiver/sentence_resync.h"

namespace trevanqo::fuzzing {
const char* const target_name = "nmea_decode";
}

namespace {

using namespace trevanqo;
using namespace trevanqo::nmea;
using fuzzing::check;

bool finite(const std::optional<double>& v) { return !v || std::isfinite(*v); }

struct Checker final : EpochAssembler::Reports {
    void tpv(const Fix& f) override {
        check(f.mode >= 1 && f.mode <= 3, "TPV mode outside 1-3");
        if (f.latitude) check(*f.latitude >= -90 && *f.latitude <= 90, "latitude outside [-90, 90]");
        if (f.longitude) {
            check(*f.longitude >= -180 && *f.longitude < 180, "longitude outside [-180, 180)");
            check(!(*f.longitude == 0 && std::signbit(*f.longitude)), "longitude -0");
        }
        check(finite(f.speed) && finite(f.track) && finite(f.climb) && finite(f.eph), "a TPV number is not finite");
    }
    void sky(const Sky& s) override {
        check(s.count >= 0 && s.count <= Sky::MAX, "SKY count outside its array");
        check(s.used_count() <= s.count, "SKY uses more satellites than it lists");
    }
};

void check_update(const SentenceUpdate& u) {
    check(u.used_count >= 0 && u.used_count <= 12, "GSA with more than 12 used");
    check(u.in_view_count >= 0 && u.in_view_count <= 4, "GSV with more than 4 in view");
    if (u.quality) check(*u.quality >= 0 && *u.quality <= 8, "GGA quality outside 0-8");
    if (u.fix_mode) check(*u.fix_mode >= 1 && *u.fix_mode <= 3, "GSA mode outside 1-3");
    for (int i = 0; i < u.in_view_count; ++i) {
        const SatelliteInView& s = u.in_view[static_cast<std::size_t>(i)];
        if (s.elevation) check(*s.elevation >= -90 && *s.elevation <= 90, "elevation outside -90..90");
        if (s.azimuth) check(*s.azimuth >= 0 && *s.azimuth <= 359, "azimuth outside 0..359");
    }
    check(finite(u.latitude) && finite(u.longitude) && finite(u.speed_knots) && finite(u.hdop) &&
              finite(u.time_of_day),
          "a decoded number is not finite");
    if (u.time_of_day) check(*u.time_of_day >= 0 && *u.time_of_day < 86401, "time of day outside the day");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    EpochAssembler epochs;
    Checker checker;
    SentenceUpdate update;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        const std::size_t dollar = line.find('$');
        if (dollar == std::string_view::npos) continue;
        line.remove_prefix(dollar);

        const std::string_view sentence = receiver::resync_sentence(line);
        check(sentence.data() >= line.data() && sentence.data() + sentence.size() == line.data() + line.size(),
              "resync gave no part of the line");
        if (sentence.size() != line.size())
            check(receiver::check_sentence(sentence) == receiver::Checksum::Valid, "resync gave a failing part");

        const DecodeResult r = decode_sentence(sentence, update);
        if (!r.ok()) {
            const SentenceFields fields(sentence);
            check(r.field >= 0 && static_cast<std::size_t>(r.field) <= fields.count() + 1, "failure names no field");
            check(!r.field_name.empty(), "failure without a field name");
            continue;
        }
        check_update(update);
        epochs.add(update, checker);
    }
    epochs.finish(checker);
    return 0;
}
