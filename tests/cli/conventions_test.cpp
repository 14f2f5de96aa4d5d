// The conventions every command follows, run as processes: -h/--help,
// --version, a bad argument named on one line before a pointer to --help, and a
// failed write to stdout reported as a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_command.h"

namespace trevanqo::testing {
namespace {

// The path is joined unquoted into shell command lines, and in the last test inside single quotes,
// so it must contain neither blanks nor quotes.
const std::string EXE = TREVANQO_EXE;
const std::string SAMPLES = TREVANQO_SAMPLES;

// Without a newline find() returns npos and substr() then gives the whole text, so an unterminated
// message is still compared.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(CommandLine, HelpPrintsTheFullUsageOnStdoutAndExitsZero) {
    // The empty string stands for the program itself, with no command given.
    const std::vector<std::string> commands = {"",         "decode",     "monitor",   "nav",  "typeinfo",
                                               "register", "unregister", "completion", "serve"};
    for (const std::string& command : commands) {
        for (const char* help : {"-h", "--help"}) {
            SCOPED_TRACE(command + " " + help);
            // For the empty command this leaves two blanks in a row, which the shell treats as one
            // separator.
            const CommandResult r = run_command(EXE + " " + command + " " + help);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            const std::string synopsis = "usage: trevanqo " + (command.empty() ? "COMMAND" : command);
            // rfind() with position 0 matches only at the very start, so nothing may be printed
            // ahead of the usage line.
            EXPECT_EQ(r.out.rfind(synopsis, 0), 0u) << r.out;
            // The leading newline and two blanks tie the match to the option's own entry, so a
            // mention of --help in running text does not count.
            EXPECT_NE(r.out.find("\n  -h, --help "), std::string::npos) << r.out;
            for (const std::string& line : lines_of(r.out)) EXPECT_LE(line.size(), 80u) << line;
        }
    }
}

TEST(CommandLine, HelpListsEachOptionWithALineOnWhatItDoes) {
    struct Row {
        std::string command;
        std::vector<std::string> options;  // as the help shows them
    };
    const std::vector<Row> rows = {
        {"decode", {"-f, --format F", "--any-talker", "--accept-null-fields", "-e, --explain"}},
        {"monitor",
         {"-p, --port N", "-d, --device PATH", "-s, --settings S", "--simulate", "-r, --replay FILE", "--speed X",
          "--max-gap S", "--any-talker", "--accept-null-fields", "-f, --format F", "-n, --count N", "--gui", "--no-gui"}},
        {"nav", {"-m, --metric M", "-t, --time T"}},
        {"", {"--version"}},
    };
    for (const Row& row : rows) {
        const CommandResult r = run_command(EXE + " " + row.command + " --help");
        for (const std::string& option : row.options) {
            // The search starts at the options heading, so an option that appears only in the
            // usage line above it is not accepted. If the heading is missing, find() starts from
            // npos and fails too.
            const std::size_t at = r.out.find(option + " ", r.out.find("\noptions:\n"));
            // This has to be an ASSERT: substr() below would throw if it were given npos as its
            // start.
            ASSERT_NE(at, std::string::npos) << row.command << ": " << option;
            const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
            // At least two blanks must separate the option from its text. "-e, --explain" has 13
            // characters, so its text may start at index 15 at the earliest.
            EXPECT_GT(line.find_first_not_of(' ', option.size()), option.size() + 1)
                << "a help text follows the option: " << line;
            // An option with no text after it makes the search return npos, which passes the check
            // above as a very large number; this upper bound catches it.
            EXPECT_LT(line.find_first_not_of(' ', option.size()), line.size()) << line;
        }
    }
}

TEST(CommandLine, NavHelpStatesTheUnits) {
    const CommandResult r = run_command(EXE + " nav --help");
    std::string words;  // the text with its line breaks as spaces: a unit may be wrapped
    // Runs of blanks and newlines shrink to one blank and leading ones are dropped, so "statute"
    // at the end of one line and an indented "miles" on the next still match as "statute miles".
    for (char c : r.out)
        if (c != ' ' && c != '\n') words += c;
        else if (!words.empty() && words.back() != ' ') words += ' ';
    for (const char* unit : {"statute miles", "knots", "degrees", "seconds"})
        EXPECT_NE(words.find(unit), std::string::npos) << unit;
}

TEST(CommandLine, VersionIsTheProjectVersion) {
    const CommandResult r = run_command(EXE + " --version");
    EXPECT_EQ(r.status, 0);
    // The version macro must be a string literal, since it is joined with its neighbours at
    // compile time. The comparison is exact, so nothing may follow the version line.
    EXPECT_EQ(r.out, "trevanqo " TREVANQO_PROJECT_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

// Each bad argument: exit 2, nothing on stdout, one line naming it and
// why, then the pointer to --help.
TEST(CommandLine, ABadArgumentIsNamedOnOneLineThenThePointerToHelp) {
    struct Row {
        // first_line is a prefix of the expected message, not necessarily all of it.
        std::string command, arguments, first_line;
    };
    // Options are reported by their long name with a blank before the value, however they were
    // typed: -fyaml appears as "--format yaml" and --port=x1 as "--port x1". A value may start
    // with a dash, as -n -3 shows. The arguments pass through the shell, so '' arrives as an empty
    // value and the printf row as a real escape character, which the message must show as \x1b so
    // that it cannot act on the terminal.
    const std::vector<Row> rows = {
        {"", "", "trevanqo: COMMAND: missing"},
        {"", "frobnicate", "trevanqo: frobnicate: unknown command"},
        {"", "--verbose", "trevanqo: --verbose: unknown option"},
        {"", "--version=2", "trevanqo: --version=2: takes no value"},
        {"", "--version extra", "trevanqo: extra: unknown command"},
        {"decode", "--format yaml", "trevanqo decode: --format yaml: must be json, xml, gpsd or gpx"},
        {"decode", "-fyaml", "trevanqo decode: --format yaml: must be json, xml, gpsd or gpx"},
        {"decode", "--format", "trevanqo decode: --format: needs a value (F)"},
        {"monitor", "--port 0", "trevanqo monitor: --port 0: must be from 1 to 32767"},
        {"monitor", "--port=x1", "trevanqo monitor: --port x1: must be from 1 to 32767"},
        {"monitor", "--device ''", "trevanqo monitor: --device : must name a device"},
        {"monitor", "--speed 0 --replay f", "trevanqo monitor: --speed 0: must be a number from 0.01 to 10000"},
        {"monitor", "--speed 1e-12 --replay f", "trevanqo monitor: --speed 1e-12: must be a number from 0.01 to 10000"},
        {"monitor", "--speed 20000 --replay f", "trevanqo monitor: --speed 20000: must be a number from 0.01 to 10000"},
        {"monitor", "--speed nan --replay f", "trevanqo monitor: --speed nan: must be a number from 0.01 to 10000"},
        {"monitor", "--speed 2 --simulate", "trevanqo monitor: --speed: paces a replay: give it with --replay"},
        {"monitor", "--max-gap -1 --replay f", "trevanqo monitor: --max-gap -1: must be a number of seconds from 0 to 3600"},
        {"monitor", "--max-gap 7200 --replay f", "trevanqo monitor: --max-gap 7200: must be a number of seconds from 0 to 3600"},
        {"monitor", "--max-gap 5 --simulate", "trevanqo monitor: --max-gap: paces a replay: give it with --replay"},
        {"monitor", "--settings 4800,X,8,1",
         "trevanqo monitor: --settings 4800,X,8,1: not baud,parity,data,stop (e.g. 4800,N,8,1: parity N, E, O, M or "
         "S; 5 to 8 data bits; 1 or 2 stop bits)"},
        {"monitor", "--settings 4800,N,8,1.5", "trevanqo monitor: --settings 4800,N,8,1.5: "},
        {"monitor", "--format csv", "trevanqo monitor: --format csv: must be text, json or xml"},
        {"monitor", "--count 0", "trevanqo monitor: --count 0: must be a whole number from 1"},
        {"monitor", "-n -3", "trevanqo monitor: --count -3: must be a whole number from 1"},
        {"decode", "--explain=all", "trevanqo decode: --explain=all: takes no value"},
        {"decode", "--explain --format gpsd",
         "trevanqo decode: --explain: tells why RMC was not decoded: give it with --format json or xml"},
        {"decode", "--format gpx -e", "trevanqo decode: --explain: tells why RMC was not decoded: give it with --format json or xml"},
        {"monitor", "--device /dev/ttyS0 --port 2",
         "trevanqo monitor: --device: names the port's device itself: give --device or --port, not both"},
        {"monitor", "extra", "trevanqo monitor: extra: takes no operands"},
        {"serve", "extra", "trevanqo serve: extra: takes no operands"},
        {"serve", "--speed 0 --replay f", "trevanqo serve: --speed 0: must be a number from 0.01 to 10000"},
        {"serve", "--listen 127.0.0.1", "trevanqo serve: --listen 127.0.0.1: must be a numeric ADDR:PORT"},
        {"typeinfo", "extra", "trevanqo typeinfo: extra: takes no operands"},
        {"typeinfo", "-x", "trevanqo typeinfo: -x: unknown option"},
        {"register", "a b", "trevanqo register: b: only one library may be named"},
        {"unregister", "--all", "trevanqo unregister: --all: unknown option"},
        {"decode", "--format \"$(printf '\\033[2J')\"", "trevanqo decode: --format \\x1b[2J: must be json, xml, gpsd or gpx"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command + " " + row.arguments);
        const CommandResult r = run_command(EXE + " " + row.command + " " + row.arguments);
        // Status 2 is for bad arguments; the failed writes in the next test give 1, so a script
        // can tell them apart.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // A row may give only the start of the reason, where the wording
        // is the serial control's own.
        EXPECT_EQ(first_line(r.err).rfind(row.first_line, 0), 0u) << r.err;
        // Errors in a command point to that command's own help, and errors before any command is
        // known point to the general one.
        const std::string pointer = "Try 'trevanqo " + (row.command.empty() ? "" : row.command + " ") +
                                    "--help' for more information.\n";
        // All that follows the first newline must equal the pointer, which limits stderr to
        // exactly two lines. If there is no newline, npos + 1 wraps to 0 and the whole text is
        // compared, which then fails.
        EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), pointer) << r.err;
    }
}

// A write that fails is a failure: the system's reason on stderr, exit 1,
// and no summary as if all went well.
TEST(CommandLine, AFailedWriteToStdoutExitsOne) {
    const std::string drive = SAMPLES + "/drive-raleigh.nmea";
    // The list mixes long and short output, and includes --version and --help, because even a few
    // bytes that never arrive must be reported.
    const std::vector<std::string> commands = {
        "decode " + drive,
        "decode --format gpx " + drive,
        "nav 0,0 1,1",
        "typeinfo",
        "--version",
        "nav --help",
    };
    for (const std::string& command : commands) {
        // /dev/full can be opened but refuses every write as if the disk were full, while >&-
        // starts the program with stdout closed. With the first, short output may sit in a buffer,
        // so the error can appear as late as the final flush.
        for (const char* redirect : {">/dev/full", ">&-"}) {
            SCOPED_TRACE(command + " " + redirect);
            // The redirection of stdout given last wins over run_command's own.
            const CommandResult r = run_command("sh -c '" + EXE + " " + command + " " + redirect + " 2>&2' ");
            EXPECT_EQ(r.status, 1);
            // The text starts at the colon because the name in front of it differs between the
            // commands.
            EXPECT_NE(r.err.find(": cannot write the output: "), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("framed "), std::string::npos) << "no summary:\n" << r.err;
        }
    }
}

}  // namespace
}  // namespace trevanqo::testing
