// `trevanqo decode --format gpsd` and `--format gpx` on small recordings,
// against their output committed beside them: the reports' text is what
// pipelines and gpsd's clients parse, so a change to how it is written
// (numbers, members, line ends) must not move one byte. The inputs: fields
// at many scales, empty and out of range (ties of the last decimal, a
// longitude of 179 59.9999', a position of 0), a GN receiver with GST and
// LF-only lines, UBX bytes between the sentences, and a stationary receiver
// with empty fields. To bless a deliberate change, write the new output
// over the .gpsd/.gpx file and say why in the commit.
#include <gtest/gtest.h>

#include <string>

#include "run_command.h"

namespace trevanqo::testing {
namespace {

const std::string EXE = TREVANQO_EXE;
const std::string REPORTS = TREVANQO_REPORT_FIXTURES;

class CommittedReports : public ::testing::TestWithParam<const char*> {};

TEST_P(CommittedReports, DecodeWritesThemByteForByte) {
    const std::string input = REPORTS + "/" + GetParam() + ".nmea";
    for (const char* format : {"gpsd", "gpx"}) {
        const std::string expected = read_file(REPORTS + "/" + GetParam() + "." + format);
        ASSERT_FALSE(expected.empty()) << "no expected " << format << " output for " << input;
        // Through a pipe, so that the reports name their device "stdin" as
        // gpsdecode's do, whatever the path of the checkout.
        const CommandResult r = run_command("(cat '" + input + "' | " + EXE + " decode --format " + format + " -)");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected) << format << " output of " << input;
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, CommittedReports,
                         ::testing::Values("odd-fields", "ublox-gn-lf", "ubx-mixed", "stationary"));

}  // namespace
}  // namespace trevanqo::testing
