// What the programs print for the sample drives and a 10 Hz stream, byte
// for byte against the committed expectations in tests/cli/expected/:
// decode's events and summary, and the monitor's events over the real
// serial path (a pseudo-terminal). Work on speed must leave them alone;
// only a change of behaviour made on purpose updates them, by running this
// suite with TREVANQO_UPDATE_EXPECTED=1 and committing the files with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "run_command.h"

namespace trevanqo::testing {
namespace {

const std::string EXE = TREVANQO_EXE;
const std::string SAMPLES = TREVANQO_SAMPLES;
const std::string EXPECTED = TREVANQO_EXPECTED;
const std::string TEN_HZ = EXPECTED + "/ten-hz-20s.nmea";  // 20 s of bench/compare's 10 Hz stream

struct Row {
    const char* expected;  // the file in tests/cli/expected/
    std::string arguments;
    std::string feed = {};  // a shell command whose output is the program's standard input
};

const Row ROWS[] = {
    {"decode-raleigh.txt", "decode --explain " + SAMPLES + "/drive-raleigh.nmea"},
    {"decode-raleigh-lf.txt", "decode -", "tr -d '\\r' < " + SAMPLES + "/drive-raleigh.nmea"},
    {"decode-short-gn.txt", "decode --any-talker " + SAMPLES + "/drive-short-gn.nmea"},
    {"decode-short-gn-xml.txt", "decode --any-talker --format xml " + SAMPLES + "/drive-short-gn.nmea"},
    {"decode-ten-hz.txt", "decode " + TEN_HZ},
    {"decode-ten-hz-gpx.txt", "decode --format gpx " + TEN_HZ},
    // The serial path: 20 s of 10 Hz in a fifth of a second; the sample
    // drive with its silence cut, so no NoData depends on the clock.
    {"monitor-ten-hz.txt", "monitor --no-gui --format json --speed 100 --replay " + TEN_HZ},
    {"monitor-raleigh.txt", "monitor --no-gui --format json --speed 1000 --max-gap 0 --replay " + SAMPLES +
                                "/drive-raleigh.nmea"},
};

// Both streams and the status; without the notice of the first use's
// registration, which names this run's scratch folder.
std::string stdout_and_stderr(const CommandResult& r) {
    std::string err;
    for (const std::string& line : lines_of(r.err))
        if (line.find(": registered ") == std::string::npos) err += line + "\n";
    return r.out + "--- stderr\n" + err + "--- status " + std::to_string(r.status) + "\n";
}

TEST(UnchangedOutput, TheSampleDrivesAndTheTenHzStream) {
    const ScratchDir home("unchanged-output");
    const bool update = std::getenv("TREVANQO_UPDATE_EXPECTED") != nullptr;
    for (const Row& row : ROWS) {
        SCOPED_TRACE(row.arguments);
        const std::string command = "LC_ALL=C.UTF-8 " + home.fresh_account() + "timeout 60 " + EXE + " " + row.arguments;
        const CommandResult r = run_command(row.feed.empty() ? command : "{ " + row.feed + " | " + command + "; }");
        const std::string got = stdout_and_stderr(r);
        const std::string path = EXPECTED + "/" + row.expected;
        if (update) {
            std::ofstream(path, std::ios::binary) << got;
            continue;
        }
        const std::string expected = read_file(path);
        ASSERT_FALSE(expected.empty()) << path << " is missing: run with TREVANQO_UPDATE_EXPECTED=1";
        if (got == expected) continue;
        const std::vector<std::string> g = lines_of(got), e = lines_of(expected);
        std::size_t first = 0;
        while (first < g.size() && first < e.size() && g[first] == e[first]) ++first;
        ADD_FAILURE() << row.expected << " differs from line " << first + 1 << ":\n  expected: "
                      << (first < e.size() ? e[first] : "(end)") << "\n  got:      "
                      << (first < g.size() ? g[first] : "(end)");
    }
}

}  // namespace
}  // namespace trevanqo::testing
