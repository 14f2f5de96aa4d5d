// `trevanqo decode` run as a process, the way a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DecodeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/trevanqo-decode-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string write_input(const std::string& text) {
        const std::string path = dir_ + "/input.nmea";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // `arguments` is shell text; `input` goes to standard input.
    Outcome run(const std::string& arguments, const std::string& input = "") {
        const std::string in = dir_ + "/stdin", out = dir_ + "/stdout", err = dir_ + "/stderr";
        std::ofstream(in, std::ios::binary) << input;
        const std::string command = "LC_ALL=C '" TREVANQO_EXE "' decode " + arguments + " <'" + in + "' >'" + out +
                                    "' 2>'" + err + "'";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
    }

    std::string dir_;
};

const std::string INPUT =
    "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*71\r\n"
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
    "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*7B\r\n"  // wrong checksum
    "$GNRMC,235959.50,A,3346.3200,S,15112.0600,E,0.02,12.5,311299,,,A\r\n"
    "$GPRMC,000001,V,,,,,,,010230,,\r\n"
    "$GPRMC,000002,A,,,,,,,010230,,\r\n"  // the latitude fails
    "noise without a dollar\r\n"
    "$" + std::string(5000, 'x') + "\r\n"  // over the bound
    "$GPRMC,000003,V,,,,,,,01";            // never ended

const std::string SIMULATOR_JSON =
    "{\"event\":\"NewReading\",\"latitude\":35.733864,\"longitude\":-78.74778,\"speed\":12.3,\"direction\":180,"
    "\"gmt\":\"2001-01-01T12:34:56Z\",\"locked\":true}\n";

TEST_F(DecodeCommand, PrintsJsonEventsAndTheSummary) {
    const Outcome r = run("'" + write_input(INPUT) + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, SIMULATOR_JSON + "{\"event\":\"Unlocked\"}\n");
    EXPECT_EQ(r.err,
              "framed 6, decoded 2, checksum-rejected 1, failed 1, other-talker 1, lf-only 0\n"
              "hint: 1 RMC sentences came from talkers other than GP; --any-talker decodes them\n");
}

TEST_F(DecodeCommand, AnyTalkerDecodesOtherTalkersFromStandardInput) {
    for (const char* arguments : {"--any-talker -", "--any-talker", "--format json --any-talker -"}) {
        SCOPED_TRACE(arguments);
        const Outcome r = run(arguments, INPUT);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, SIMULATOR_JSON +
                             // 151.20099: each step of the angle conversion rounds to a Single
                             "{\"event\":\"NewReading\",\"latitude\":-33.772,\"longitude\":151.20099,\"speed\":0.02,"
                             "\"direction\":12.5,\"gmt\":\"1999-12-31T23:59:59Z\",\"locked\":true}\n"
                             "{\"event\":\"Unlocked\"}\n");
        EXPECT_EQ(r.err, "framed 6, decoded 3, checksum-rejected 1, failed 1, other-talker 1, lf-only 0\n");
    }
}

TEST_F(DecodeCommand, XmlLinesCarryTheReadingsXml) {
    const Outcome r = run("--format xml -", INPUT);
    EXPECT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::string first, second, rest;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first.rfind("NewReading <GPS_READING>", 0), 0u) << first;
    EXPECT_NE(first.find("<LATITUDE>35.73386</LATITUDE>"), std::string::npos) << first;
    EXPECT_EQ(second, "Unlocked");
    EXPECT_FALSE(std::getline(lines, rest));
}

TEST_F(DecodeCommand, ExitCodes) {
    const Outcome missing = run("'" + dir_ + "/no-such-file'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
    const Outcome directory = run("'" + dir_ + "'");
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.err.find("Is a directory"), std::string::npos) << directory.err;

    const std::pair<const char*, const char*> bad_arguments[] = {
        {"--format", "--format: needs a value (F)"},
        {"--format yaml", "--format yaml: must be json, xml or gpx"},
        {"--verbose", "--verbose: unknown option"},
        {"a b", "b: only one input may be named"},
        {"--format=", "--format : must be json, xml or gpx"},
        {"-x", "-x: unknown option"},
        {"--any-talker=yes", "--any-talker=yes: takes no value"},
    };
    for (const auto& [bad, why] : bad_arguments) {
        const Outcome r = run(bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("trevanqo decode: ") + why) << bad;
        EXPECT_NE(r.err.find("\nusage: trevanqo decode"), std::string::npos) << bad;
        EXPECT_EQ(r.out, "") << bad;
    }
    const Outcome empty = run("-");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.err, "framed 0, decoded 0, checksum-rejected 0, failed 0, other-talker 0, lf-only 0\n");
}

}  // namespace
