// The commands run the way a user runs them, over the bundled sample
// drives: `trevanqo decode` and `trevanqo monitor --replay`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <pty.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_command.h"

namespace trevanqo::testing {
namespace {

const std::string EXE = TREVANQO_EXE;
const std::string SAMPLES = TREVANQO_SAMPLES;

std::size_t count_starting(const std::vector<std::string>& lines, std::string_view prefix) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

TEST(DecodeSampleDrive, CountsAndExactReadings) {
    CommandResult r = run_command(EXE + " decode " + SAMPLES + "/drive-raleigh.nmea");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    EXPECT_EQ(count_starting(lines, "{\"event\":\"NewReading\""), 574u);
    EXPECT_EQ(count_starting(lines, "{\"event\":\"Unlocked\"}"), 25u) << "the 25 s loss of fix";
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(),
              "{\"event\":\"NewReading\",\"latitude\":35.733864,\"longitude\":-78.74778,\"speed\":0,"
              "\"direction\":0,\"gmt\":\"2024-06-14T23:54:30Z\",\"locked\":true}");
    EXPECT_EQ(r.err, "framed 4200, decoded 599, checksum-rejected 1, failed 0, other-talker 0, lf-only 0, unterminated 0\n");
}

TEST(DecodeSampleDrive, TheMultiConstellationSampleNeedsAnyTalker) {
    CommandResult plain = run_command(EXE + " decode " + SAMPLES + "/drive-short-gn.nmea");
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, "");
    EXPECT_NE(plain.err.find("--any-talker"), std::string::npos) << plain.err;

    CommandResult any = run_command(EXE + " decode --any-talker --format xml " + SAMPLES + "/drive-short-gn.nmea");
    ASSERT_EQ(any.status, 0) << any.err;
    std::vector<std::string> lines = lines_of(any.out);
    EXPECT_EQ(count_starting(lines, "NewReading <GPS_READING><ID>-1</ID><GMT>"), lines.size());
    EXPECT_EQ(lines.size(), 60u);
}

// The whole drive through a pseudo-terminal, the real serial path: readings,
// then Unlocked at the loss of fix, then NoData in the 90 s silence (which is
// replayed at its real length whatever the speed), then readings again.
TEST(MonitorReplay, EventStreamOfTheSampleDrive) {
    const ScratchDir store("monitor");
    CommandResult r = run_command(store.fresh_account() + "timeout 170 " + EXE +
                                  " monitor --replay " + SAMPLES + "/drive-raleigh.nmea --speed 200 --no-gui --format json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("registered"), std::string::npos) << "first use registers the library: " << r.err;

    std::vector<std::string> events;
    for (const std::string& line : lines_of(r.out)) {
        std::string name = line.substr(10, line.find('"', 10) - 10);
        if (events.empty() || events.back() != name) events.push_back(name);
    }
    // Runs of the same event folded into one.
    const std::vector<std::string> expected = {"NewReading", "Unlocked", "NewReading", "NoData", "NewReading"};
    EXPECT_EQ(events, expected) << r.out.substr(0, 2000);
    std::vector<std::string> lines = lines_of(r.out);
    EXPECT_EQ(count_starting(lines, "{\"event\":\"NewReading\""), 574u);
    EXPECT_GE(count_starting(lines, "{\"event\":\"NoData\"}"), 1u);
}

TEST(MonitorReplay, BadArgumentsPointToHelp) {
    CommandResult r = run_command(EXE + " monitor --format yaml");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Try 'trevanqo monitor --help'"), std::string::npos);
}

}  // namespace
}  // namespace trevanqo::testing

namespace trevanqo::testing {
namespace {

// The README's C++ example, run against a pseudo-terminal standing in for
// the receiver.
TEST(CppExample, FollowPrintsTheReadingAndTheWayToRaleigh) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    std::string command = std::string("timeout 20 ") + FOLLOW_EXE + " " + name + " 1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Write a sentence every quarter second until the example prints its
    // line: the first ones may come before it has opened the port.
    const std::string sentence = "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*71\r\n";
    std::string out;
    const int from_example = fileno(pipe);
    for (int i = 0; i < 80 && out.find('\n') == std::string::npos; ++i) {
        pollfd p{from_example, POLLIN, 0};
        if (poll(&p, 1, 250) <= 0) {
            (void)!write(master, sentence.data(), sentence.size());
            continue;
        }
        char buf[512];
        ssize_t n = read(from_example, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    int status = pclose(pipe);
    close(master);
    close(slave);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(out.substr(0, out.find('\n')),
              "35.73386 -78.74778  12.3 knots, course 180  ->  Raleigh: 6.9 miles, bearing 67") << out;
}

}  // namespace
}  // namespace trevanqo::testing
