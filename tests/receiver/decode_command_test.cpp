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

// What one run left behind. The status is the exit code, or -1 when the shell did not exit
// normally.
struct Outcome {
    int status;
    std::string out, err;
};

// Binary mode keeps CR and LF as written. A file that cannot be opened gives an empty string, not
// an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test its own temporary directory for the input file and the three redirected streams.
// The file names are fixed, so a second write_input or run within a test overwrites the files of
// the first; run therefore returns the output as strings.
class DecodeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/trevanqo-decode-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and is copied to dir_ only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string write_input(const std::string& text) {
        const std::string path = dir_ + "/input.nmea";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is handed to a command.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // `arguments` is shell text; `input` goes to standard input.
    Outcome run(const std::string& arguments, const std::string& input = "") {
        const std::string in = dir_ + "/stdin", out = dir_ + "/stdout", err = dir_ + "/stderr";
        std::ofstream(in, std::ios::binary) << input;
        // LC_ALL=C fixes the decimal point and the wording of system errors that ExitCodes looks
        // for. Standard input is redirected in every run, so a command that reads it gets an empty
        // file at worst and cannot wait for a terminal.
        const std::string command = "LC_ALL=C '" TREVANQO_EXE "' decode " + arguments + " <'" + in + "' >'" + out +
                                    "' 2>'" + err + "'";
        // std::system returns only when the shell has ended, so both output files are complete
        // when they are read. Its result is a wait status, which has to be unpacked to get the
        // exit code.
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
    }

    std::string dir_;
};

// Seven of the nine lines are framed: the one without a dollar and the one over the bound are not.
// By default the first and the V sentence at 000001 decode, one fails its checksum, two fail on a
// field, one has another talker, and the GGA is counted as framed only. Sentences without a
// checksum are accepted.
const std::string INPUT =
    "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*71\r\n"
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
    "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*7B\r\n"  // wrong checksum
    "$GNRMC,235959.50,A,3346.3200,S,15112.0600,E,0.02,12.5,311299,,,A\r\n"
    "$GPRMC,000001,V,,,,,,,010230,,\r\n"
    "$GPRMC,000002,A,,,,,,,010230,,\r\n"  // the latitude fails
    "noise without a dollar\r\n"
    "$" + std::string(5000, 'x') + "\r\n"  // over the bound
    "$GPRMC,000003,V,,,,,,,01";            // no line end: the input's end ends it, and its date fails

// 3544.032 is 35 degrees and 44.032 minutes: 35 + 44.032 / 60 is about 35.733867, and the rounding
// to Singles makes it 35.733864. W makes the longitude negative, and 010101 with 123456 becomes
// the date and time.
const std::string SIMULATOR_JSON =
    "{\"event\":\"NewReading\",\"latitude\":35.733864,\"longitude\":-78.74778,\"speed\":12.3,\"direction\":180,"
    "\"gmt\":\"2001-01-01T12:34:56Z\",\"locked\":true}\n";

// Sentences that fail do not change the exit code. Events go to standard output, while the hint
// and the summary go to standard error, so a pipe receives events alone.
TEST_F(DecodeCommand, PrintsJsonEventsAndTheSummary) {
    const Outcome r = run("'" + write_input(INPUT) + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, SIMULATOR_JSON + "{\"event\":\"Unlocked\"}\n");
    EXPECT_EQ(r.err,
              "trevanqo: the receiver sends $GNRMC: add --any-talker\n"
              "framed 7, decoded 2, checksum-rejected 1, failed 2, other-talker 1, lf-only 0, unterminated 1\n");
}

// A lone dash and no input name both mean standard input. The GN sentence now raises decoded from
// 2 to 3 but still counts as other-talker, so the counters overlap and need not add up to framed.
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
        EXPECT_EQ(r.err, "framed 7, decoded 3, checksum-rejected 1, failed 2, other-talker 1, lf-only 0, unterminated 1\n");
    }
}

// Without --any-talker the GN sentence gives no event, so exactly two lines are expected. The XML
// has at most seven digits, 35.73386, where the JSON of the same latitude has 35.733864.
TEST_F(DecodeCommand, XmlLinesCarryTheReadingsXml) {
    const Outcome r = run("--format xml -", INPUT);
    EXPECT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::string first, second, rest;
    std::getline(lines, first);
    std::getline(lines, second);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(first.rfind("NewReading <GPS_READING>", 0), 0u) << first;
    EXPECT_NE(first.find("<LATITUDE>35.73386</LATITUDE>"), std::string::npos) << first;
    EXPECT_EQ(second, "Unlocked");
    EXPECT_FALSE(std::getline(lines, rest));
}

// An input that cannot be read exits with 1 and the system's own error text; wrong arguments exit
// with 2. An empty input is no error.
TEST_F(DecodeCommand, ExitCodes) {
    const Outcome missing = run("'" + dir_ + "/no-such-file'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
    const Outcome directory = run("'" + dir_ + "'");
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.err.find("Is a directory"), std::string::npos) << directory.err;

    // Each row pairs the arguments with the first line of standard error after the command's name.
    // In "a b" the second name is refused although no file called a exists, so the complaint about
    // the arguments comes before one about the missing file.
    const std::pair<const char*, const char*> bad_arguments[] = {
        {"--format", "--format: needs a value (F)"},
        {"--format yaml", "--format yaml: must be json, xml, gpsd or gpx"},
        {"--verbose", "--verbose: unknown option"},
        {"a b", "b: only one input may be named"},
        {"--format=", "--format : must be json, xml, gpsd or gpx"},
        {"-x", "-x: unknown option"},
        {"--any-talker=yes", "--any-talker=yes: takes no value"},
    };
    for (const auto& [bad, why] : bad_arguments) {
        const Outcome r = run(bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("trevanqo decode: ") + why) << bad;
        EXPECT_NE(r.err.find("\nTry 'trevanqo decode --help' for more information.\n"), std::string::npos) << bad;
        EXPECT_EQ(r.out, "") << bad;
    }
    const Outcome empty = run("-");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.err, "framed 0, decoded 0, checksum-rejected 0, failed 0, other-talker 0, lf-only 0, unterminated 0\n");
}

// An RMC of `body` with its checksum and CR LF.
std::string sentence(const std::string& body, const std::string& end = "\r\n") {
    // The checksum is the XOR of the bytes between the dollar and the star, written as two
    // upper-case hex digits. The cast keeps a byte above 127 from being sign-extended, which would
    // set higher bits and print more than two digits.
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail + end;
}

// A receiver of today standing still: GN talker, empty course; then one
// before its first fix: no time, no date.
const std::string STANDING_GN = sentence("GNRMC,171926.00,A,4404.14063,N,12118.85163,W,0.117,,180315,,,A");
// The same position one second after STANDING_GN, with the GP talker, so only the talker decides
// whether --any-talker is needed.
const std::string STANDING_GP = sentence("GPRMC,171927.00,A,4404.14063,N,12118.85163,W,0.117,,180315,,,A");
const std::string NO_FIX = sentence("GPRMC,,V,,,,,,,,,,N");
// Stops before the last digit of the seconds, so the one text matches both standing sentences, at
// 17:19:26 and 17:19:27.
const std::string STANDING_JSON =
    "{\"event\":\"NewReading\",\"latitude\":44.069008,\"longitude\":-121.31419,\"speed\":0.117,\"direction\":0,"
    "\"gmt\":\"2015-03-18T17:19:2";

TEST_F(DecodeCommand, TheReceiverSettingsAsOptionsWithTheirHints) {
    const std::string input = write_input(STANDING_GP + STANDING_GN + NO_FIX);
    struct Row {
        const char* options;
        std::size_t readings, unlocked;
        std::string hints;  // the stderr lines before the summary
    };
    // With no option the GP sentence shows the empty course first, then the GN one adds the
    // talker, hence two hints. With --any-talker both sentences have the same reason and it is
    // hinted once. NO_FIX gives Unlocked only with --accept-null-fields.
    const Row rows[] = {
        {"", 0, 0,
         "trevanqo: the receiver sends empty course fields: add --accept-null-fields\n"
         "trevanqo: the receiver sends $GNRMC and empty course fields: add --any-talker --accept-null-fields\n"},
        {"--any-talker", 0, 0, "trevanqo: the receiver sends empty course fields: add --accept-null-fields\n"},
        {"--accept-null-fields", 1, 1, "trevanqo: the receiver sends $GNRMC: add --any-talker\n"},
        {"--any-talker --accept-null-fields", 2, 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options);
        const Outcome r = run(std::string(row.options) + " '" + input + "'");
        EXPECT_EQ(r.status, 0);
        std::size_t readings = 0, unlocked = 0;
        // Moving one past each match keeps find from returning the same place again.
        for (std::size_t at = 0; (at = r.out.find(STANDING_JSON, at)) != std::string::npos; ++at) ++readings;
        for (std::size_t at = 0; (at = r.out.find("{\"event\":\"Unlocked\"}", at)) != std::string::npos; ++at) ++unlocked;
        EXPECT_EQ(readings, row.readings) << r.out;
        EXPECT_EQ(unlocked, row.unlocked) << r.out;
        // The summary starts with "framed ", so the text before it is the hints alone, and an
        // empty string means none was printed.
        EXPECT_EQ(r.err.substr(0, r.err.find("framed ")), row.hints);
    }
    // A GN receiver standing still and nothing else: its first sentence
    // shows both reasons, so one line asks for both options.
    const Outcome gn_only = run("'" + write_input(STANDING_GN + STANDING_GN) + "'");
    EXPECT_EQ(gn_only.err.substr(0, gn_only.err.find("framed ")),
              "trevanqo: the receiver sends $GNRMC and empty course fields: add --any-talker --accept-null-fields\n");
}

TEST_F(DecodeCommand, ExplainGivesEachFailureWithItsLineAndTheCountsByReason) {
    // 31 February 1999 under a correct checksum, so the sentence gets past the checksum and fails
    // on its date.
    const std::string bad_date = sentence("GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,310299,009.0,W");
    const std::string input = write_input(
        "# a comment line\r\n" + STANDING_GP + "$GPGGA,1\r\n" + STANDING_GN +
        "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*7B\r\n" + bad_date + STANDING_GP);
    const Outcome r = run("--explain '" + input + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "line 2: field 8 (course) is empty: " + STANDING_GP.substr(0, STANDING_GP.size() - 2) + "\n" +
              "trevanqo: the receiver sends empty course fields: add --accept-null-fields\n" +
              "line 4: talker GN: " + STANDING_GN.substr(0, STANDING_GN.size() - 2) + "\n" +
              "trevanqo: the receiver sends $GNRMC and empty course fields: add --any-talker --accept-null-fields\n" +
              "line 5: checksum 7B, computed 71: $GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*7B\n"
              "line 6: field 9 (date) 310299 is not a valid date: " + bad_date.substr(0, bad_date.size() - 2) + "\n" +
              "line 7: field 8 (course) is empty: " + STANDING_GP.substr(0, STANDING_GP.size() - 2) + "\n" +
              "framed 6, decoded 0, checksum-rejected 1, failed 3, other-talker 1, lf-only 0, unterminated 0\n"
              "failed by reason: field 8 (course) is empty 2, field 9 (date) is not a valid date 1\n");
    // Nothing failed: no second line.
    const Outcome clean = run("--explain --any-talker --accept-null-fields '" + write_input(STANDING_GN) + "'");
    EXPECT_EQ(clean.err, "framed 1, decoded 1, checksum-rejected 0, failed 0, other-talker 1, lf-only 0, unterminated 0\n");
}

// A checksummed sentence carrying escape sequences (a title set, the
// screen cleared) reaches the terminal with its control bytes visible,
// and so does a sentence that failed its checksum.
TEST_F(DecodeCommand, ExplainShowsControlBytesVisibly) {
    // The checksum is computed over the control bytes too, so this sentence is reported for its
    // content. The second one carries a fixed 00 and is reported for its checksum, which covers
    // both ways a sentence gets printed.
    const std::string hostile = sentence("GPRMC,12\x1b]0;owned\x07,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W");
    const Outcome r = run("--explain -", hostile + "$GPGGA,\x1b[2J*00\r\n");
    EXPECT_EQ(r.status, 0);
    // No raw escape or bell byte may appear anywhere in standard error. The checks below look for
    // the escaped form, a backslash, an x and two hex digits.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 1: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("$GPRMC,12\\x1b]0;owned\\x07,A,"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 2: checksum 00, computed "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("$GPGGA,\\x1b[2J*00"), std::string::npos) << r.err;
}

// A log with LF-only lines decodes as its CR LF form does, and the summary
// counts those lines.
TEST_F(DecodeCommand, LfOnlyLinesDecodeAsCrLfOnes) {
    std::string crlf, lf, mixed;
    for (const char* second : {"01", "02", "03", "04"}) {
        const std::string body = std::string("GPRMC,1234") + second + ",A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W";
        crlf += sentence(body);
        lf += sentence(body, "\n");
        // The digit characters have the parity of their digits, so 01 and 03 end in LF and 02 and
        // 04 in CR LF: two LF-only lines, as expected below.
        mixed += sentence(body, second[1] % 2 ? "\n" : "\r\n");
    }
    const Outcome expected = run("'" + write_input(crlf) + "'");
    ASSERT_EQ(expected.err, "framed 4, decoded 4, checksum-rejected 0, failed 0, other-talker 0, lf-only 0, unterminated 0\n");
    for (const auto& [text, lf_only] : {std::pair{lf, 4}, std::pair{mixed, 2}}) {
        const Outcome r = run("-", text);
        // Comparing with the CR LF run's output shows that the line end changes the lf-only count
        // and nothing else.
        EXPECT_EQ(r.out, expected.out);
        EXPECT_EQ(r.err, "framed 4, decoded 4, checksum-rejected 0, failed 0, other-talker 0, lf-only " +
                             std::to_string(lf_only) + ", unterminated 0\n");
    }
}

// The end of the input ends its last line: five RMC without a last line
// end are five readings, as from a pipe; a log of CR-only lines frames
// nothing, and the hint names the cause.
TEST_F(DecodeCommand, TheEndOfTheInputEndsItsLastLine) {
    std::string five;
    for (const char* second : {"01", "02", "03", "04", "05"})
        five += sentence(std::string("GPRMC,1234") + second + ",A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W");
    // The summary_end text is matched against the end of the first line of standard error, so here
    // the summary must come first and the hint about CR after it.
    struct Row {
        const char* legend;
        std::string input;
        std::size_t readings;  // NewReading events; with --format gpsd, TPV reports
        std::size_t reports;
        std::string summary_end;
        bool hint;
    };
    // Cutting two characters removes the last CR LF and cutting one leaves a bare CR; both count
    // as one unterminated line. Only a final LF without its CR counts as lf-only.
    const Row rows[] = {
        {"ended by CR LF", five, 5, 5, "lf-only 0, unterminated 0\n", false},
        {"no last line end", five.substr(0, five.size() - 2), 5, 5, "lf-only 0, unterminated 1\n", false},
        {"a last CR without its LF", five.substr(0, five.size() - 1), 5, 5, "lf-only 0, unterminated 1\n", false},
        {"a last LF-only line", five.substr(0, five.size() - 2) + "\n", 5, 5, "lf-only 1, unterminated 0\n", false},
        {"one sentence alone", five.substr(0, five.find('\r')), 1, 1, "lf-only 0, unterminated 1\n", false},
        {"CR-only lines", [&] {
             // Without any LF the five sentences form one line that only the end of the input
             // closes. Four CRs stand between sentences and the fifth ends the text, which is why
             // the hint says 4.
             std::string cr;
             for (char c : five)
                 if (c != '\n') cr += c;
             return cr;
         }(), 1, 0, "unterminated 1\n", true},  // one line: its first sentence decodes
    };
    for (const Row& row : rows) {
        for (const bool reports : {false, true}) {
            SCOPED_TRACE(std::string(row.legend) + (reports ? ", --format gpsd" : ""));
            const Outcome r = run(reports ? "--format gpsd -" : "-", row.input);
            EXPECT_EQ(r.status, 0);
            const std::string counted = reports ? "\"class\":\"TPV\"" : "NewReading";
            std::size_t seen = 0;
            for (std::size_t at = 0; (at = r.out.find(counted, at)) != std::string::npos; ++at) ++seen;
            EXPECT_EQ(seen, reports ? row.reports : row.readings) << r.out;
            const std::string first_line = r.err.substr(0, r.err.find('\n') + 1);
            EXPECT_TRUE(first_line.ends_with(row.summary_end)) << r.err;
            // Compares the hint's presence with the row, so a hint printed for an input with
            // proper line ends fails as well.
            EXPECT_EQ(r.err.find("CR alone (4 of them)") != std::string::npos, row.hint) << r.err;
        }
    }
}

}  // namespace
