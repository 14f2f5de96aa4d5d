// `trevanqo monitor` run as a process: how a replay ends, what it reads,
// --count, and what it does when stdout fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_command.h"

namespace trevanqo::testing {
namespace {

namespace fs = std::filesystem;

const std::string EXE = TREVANQO_EXE;
const std::string SAMPLES = TREVANQO_SAMPLES;

// A locked RMC of second `s` after 12:00:00, with its checksum, ended by `end`.
std::string rmc(int s, const std::string& end = "\r\n") {
    char time[16];
    std::snprintf(time, sizeof time, "12%02d%02d", s / 60 % 60, s % 60);
    const std::string body = std::string("GPRMC,") + time + ",A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W";
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail + end;
}

std::size_t readings_in(const std::string& out) {
    const auto lines = lines_of(out);
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("{\"event\":\"NewReading\"", 0) == 0;
    }));
}

class Monitor : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // `arguments` is shell text; a timeout keeps a hang from stalling the suite.
    CommandResult monitor(const std::string& arguments) {
        return run_command(scratch_.fresh_account() + "timeout 60 " + EXE + " monitor --no-gui --format json " +
                           arguments);
    }

    const ScratchDir scratch_{"monitor"};
    const std::string dir_ = scratch_.path();
};

// The end of a replay waits until the receiver has handled every line, so
// the last sentence gives its event however fast the file is written.
TEST_F(Monitor, AReplayEndsOnlyAfterTheLastSentenceIsHandled) {
    std::string five;
    for (int s = 0; s < 5; ++s) five += rmc(s);
    std::string fifty;
    for (int i = 0; i < 10; ++i) fifty += five;  // the same five seconds, ten times: pacing joins them
    const std::string file = write("fifty.nmea", fifty);
    for (const char* speed : {"10000", "1000", "100"}) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(::testing::Message() << "--speed " << speed << ", run " << run);
            const CommandResult r = monitor("--replay '" + file + "' --speed " + speed);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(readings_in(r.out), 50u);
        }
    }
}

TEST_F(Monitor, EmptyInputsEndAtOnceADirectoryIsAnError) {
    const std::string empty = write("empty.nmea", "");
    for (const std::string& input : {empty, std::string("/dev/null")}) {
        SCOPED_TRACE(input);
        const CommandResult r = monitor("--replay '" + input + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const CommandResult directory = monitor("--replay '" + dir_ + "'");
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.err.find("cannot read " + dir_ + ": Is a directory"), std::string::npos) << directory.err;
    const CommandResult missing = monitor("--replay '" + dir_ + "/none'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
}

// LF-only and CR LF logs replay alike, from a file or from standard input.
TEST_F(Monitor, LfOnlyLogsReplayLikeCrLfOnesFromAFileOrStdin) {
    std::string crlf, lf;
    for (int s = 0; s < 6; ++s) {
        crlf += rmc(s);
        lf += rmc(s, "\n");
    }
    const std::string expected = monitor("--replay '" + write("crlf.nmea", crlf) + "' --speed 1000").out;
    ASSERT_EQ(readings_in(expected), 6u);
    const std::string lf_file = write("lf.nmea", lf);
    for (const std::string& arguments :
         {"--replay '" + lf_file + "' --speed 1000", "--replay - --speed 1000 <'" + lf_file + "'"}) {
        SCOPED_TRACE(arguments);
        const CommandResult r = run_command(scratch_.fresh_account() + "timeout 60 sh -c \"" + EXE +
                                            " monitor --no-gui --format json " + arguments + "\"");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);
    }
}

TEST_F(Monitor, CountEndsAfterThatManyReadings) {
    for (const char* count : {"1", "3"}) {
        const CommandResult r = monitor(std::string("--count ") + count + " --speed 50");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readings_in(r.out), static_cast<std::size_t>(std::stoi(count)));
        EXPECT_EQ(lines_of(r.out).size(), static_cast<std::size_t>(std::stoi(count))) << r.out;
    }
}

// Run with no source, it replays the drive compiled into the program: the
// same from a copy of the program far from the source tree and its samples.
TEST_F(Monitor, TheSampleDriveNeedsNoFile) {
    // The first run, from the build, registers the library the copy then
    // uses: the copy has no libtrevanqo.so beside it.
    const CommandResult from_build = monitor("--count 2 --speed 50");
    EXPECT_EQ(from_build.status, 0) << from_build.err;
    EXPECT_EQ(readings_in(from_build.out), 2u);
    EXPECT_NE(from_build.err.find("replaying the sample drive drive-raleigh.nmea"), std::string::npos);

    fs::create_directories(dir_ + "/bin");
    const std::string copy = dir_ + "/bin/trevanqo";
    fs::copy_file(EXE, copy);
    const CommandResult r = run_command("cd / && " + scratch_.fresh_account() + "timeout 60 " + copy +
                                        " monitor --no-gui --format json --count 2 --speed 50");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, from_build.out);
}

// The text lines show a position as the window does: four decimals, an
// exact tie (35 deg 01.875' is 35.03125) rounded away from zero, and the
// hemisphere as a letter.
TEST_F(Monitor, TextLinesShowPositionsInTheWindowsFourDecimalForm) {
    struct Case {
        const char* latitude;
        const char* longitude;
        const char* shown;
    };
    const Case cases[] = {
        {"3501.875,N", "07844.867,W", " NewReading 35.0313 N, 78.7478 W, "},
        {"3501.875,S", "00001.875,E", " NewReading 35.0313 S, 0.0313 E, "},
        {"0000.000,N", "17959.999,W", " NewReading 0.0000 N, 180.0000 W, "},
    };
    for (const Case& c : cases) {
        const std::string body = std::string("GPRMC,120000,A,") + c.latitude + "," + c.longitude +
                                 ",012.3,180.0,010101,009.0,W";
        unsigned sum = 0;
        for (char ch : body) sum ^= static_cast<unsigned char>(ch);
        char tail[8];
        std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
        const std::string log = write("position.nmea", "$" + body + tail);
        const CommandResult r = run_command(scratch_.fresh_account() + "timeout 60 " + EXE +
                                            " monitor --no-gui --format text --replay '" + log + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.latitude << " " << c.longitude << ": " << r.out;
    }
}

// The receiver settings as options, and their hints when they are missing.
TEST_F(Monitor, TheReceiverSettingsAsOptionsWithTheirHints) {
    auto with_checksum = [](const std::string& body) {
        unsigned sum = 0;
        for (char c : body) sum ^= static_cast<unsigned char>(c);
        char tail[8];
        std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
        return "$" + body + tail;
    };
    // Standing still, course empty: GP, then GN; then no fix yet.
    const std::string file = write("standing.nmea",
                                   with_checksum("GPRMC,171926.00,A,4404.14063,N,12118.85163,W,0.117,,180315,,,A") +
                                       with_checksum("GNRMC,171927.00,A,4404.14063,N,12118.85163,W,0.117,,180315,,,A") +
                                       with_checksum("GPRMC,,V,,,,,,,,,,N"));
    const struct {
        const char* options;
        std::size_t readings;
        std::vector<std::string> hints;
    } rows[] = {
        {"", 0,
         {"trevanqo: the receiver sends empty course fields: add --accept-null-fields",
          "trevanqo: the receiver sends $GNRMC and empty course fields: add --any-talker --accept-null-fields"}},
        {"--accept-null-fields", 1, {"trevanqo: the receiver sends $GNRMC: add --any-talker"}},
        {"--any-talker --accept-null-fields", 2, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.options);
        const CommandResult r = monitor("--replay '" + file + "' --speed 100 " + row.options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readings_in(r.out), row.readings);
        std::vector<std::string> hints;
        for (const std::string& line : lines_of(r.err))
            if (line.rfind("trevanqo: ", 0) == 0) hints.push_back(line);
        EXPECT_EQ(hints, row.hints);
    }
}

// A failed write ends the monitor with the reason and exit 1; a closed
// pipe ends it as it ends any filter.
TEST_F(Monitor, StdoutThatFailsEndsIt) {
    const std::string file = write("five.nmea", rmc(0) + rmc(1) + rmc(2) + rmc(3) + rmc(4));
    for (const char* redirect : {">/dev/full", ">&-"}) {
        SCOPED_TRACE(redirect);
        const CommandResult r = run_command(scratch_.fresh_account() + "timeout 60 sh -c '" + EXE +
                                            " monitor --no-gui --replay " + file + " --speed 100 " + redirect + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("trevanqo monitor: cannot write the output: "), std::string::npos) << r.err;
    }
    // At --speed 1 the sample drive lasts minutes: only the closed pipe ends
    // it, quietly and by SIGPIPE (128 + 13 in the shell), as it ends decode.
    for (const std::string& command :
         {std::string("monitor --no-gui --format json"), "decode " + SAMPLES + "/drive-raleigh.nmea"}) {
        SCOPED_TRACE(command);
        const CommandResult piped = run_command(scratch_.fresh_account() + "timeout 60 bash -c '" + EXE + " " +
                                                command + " | head -1; echo status ${PIPESTATUS[0]}'");
        EXPECT_EQ(piped.status, 0);
        EXPECT_EQ(readings_in(piped.out), 1u);
        EXPECT_NE(piped.out.find("status 141"), std::string::npos) << "ended by the pipe:\n" << piped.out;
        EXPECT_EQ(piped.err.find("cannot write"), std::string::npos) << piped.err;
    }
}

}  // namespace
}  // namespace trevanqo::testing
