// `trevanqo nav` run as a process: its lines, its error lines and its
// exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The status stays -1 when the pipes cannot be created or the child does not exit normally. No
// test expects -1, so such a run cannot pass for a real exit code.
struct NavRun {
    int status = -1;
    std::string out, err;
};

// Reads until end of file, which a pipe reports only once every write end is closed. That is why
// nav() closes its own copies of the write ends before calling this; otherwise the read would wait
// forever.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Runs the program with `args` after "nav", under `locale` (LC_ALL).
NavRun nav(std::vector<std::string> args, const char* locale = "C") {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    const pid_t pid = ::fork();
    // The child puts the pipes in place of stdout and stderr before it becomes the program. If
    // execv fails, _exit leaves without running the test process's exit handlers or flushing its
    // copied buffers, and 127 matches none of the statuses expected below.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        ::setenv("LC_ALL", locale, 1);
        // These pointers refer to the strings in `args`, which is taken by value so that data() is
        // writable and lives until execv. The list must end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(TREVANQO_PROGRAM), const_cast<char*>("nav")};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(TREVANQO_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    NavRun run;
    run.out = read_all(out[0]);  // small outputs: no deadlock on stderr
    run.err = read_all(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    // The child is waited for only after both pipes are drained, as a child blocked on a full pipe
    // would never exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so death by a signal is reported as
    // -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The whole of stdout is compared, so order, spelling and number format all count. FROM heads
// north at 10 and TO heads south at 20: the latitude rate is -20 - 10 = -30, and 69.09406 / 30 *
// 3600 gives 8291 seconds.
TEST(NavCommand, PrintsEveryQuantityInOrder) {
    const NavRun r = nav({"0,0,10,0", "1,0,20,180"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "bearing 0\n"
              "distance 69.09406\n"
              "latitude_rate -30\n"
              "longitude_rate -4.371139e-07\n"
              "relative_speed 30\n"
              "relative_direction 180\n"
              "ete 8291\n"
              "vmg -30\n");
    EXPECT_EQ(r.err, "");
}

TEST(NavCommand, MetricsByNameOrNumberAndNegativePositions) {
    struct Row {
        int line;
        std::vector<std::string> args;
        // The trailing newline makes the match reach the end of the line, so "vmg 0" does not
        // accept "vmg 0.5".
        std::string expected_line;
    };
    // Options may stand before or after the positions, with the value as a separate argument or
    // after "=". A position starting with a minus sign is not taken for an option. For the last
    // ete row, 69.09406 / 10 * 3600 = 24873.86, written 24874.
    const Row rows[] = {
        {__LINE__, {"61,12", "60,10", "--metric", "city-block"}, "distance 136.08882\n"},
        {__LINE__, {"--metric", "2", "61,12", "60,10"}, "distance 136.08882\n"},
        {__LINE__, {"61,12", "60,10", "--metric=naive-euclidean"}, "distance 154.49883\n"},
        {__LINE__, {"-35.5,20", "-35.5,20"}, "distance 0\n"},
        {__LINE__, {"10,20", "10.5,19"}, "bearing 296.56506\n"},
        {__LINE__, {"0,0,0,0", "1,0,10,0", "--time", "analytic-max"}, "ete 360\n"},
        {__LINE__, {"0,0", "1,0,10", "--time", "3"}, "ete 720\n"},
        {__LINE__, {"0,0", "1,0,10", "--time", "relative"}, "ete 24874\n"},
        // Standing still, the closing speed is a negative zero: written 0.
        {__LINE__, {"1,1", "2,2"}, "vmg 0\n"},
    };
    for (const Row& row : rows) {
        const NavRun r = nav(row.args);
        EXPECT_EQ(r.status, 0) << "row at line " << row.line;
        EXPECT_NE(r.out.find(row.expected_line), std::string::npos) << "row at line " << row.line << ":\n" << r.out;
    }
}

// A quantity that fails is a failure of the command: its error on stderr,
// exit status 1, and the quantities that succeeded still on stdout.
TEST(NavCommand, AFailedQuantityGoesToStderrAndExitsOne) {
    struct Row {
        int line;
        std::vector<std::string> args;
        std::vector<std::string> errors;  // each a line of stderr
    };
    // Numbers outside 1-4 get past argument reading and fail in the calculation, hence status 1
    // and not 2. The ete needs the distance, so a bad distance metric alone fails both. In the
    // last row the larger rate is a tiny rounding residue, and the seconds exceed a 32-bit
    // integer.
    const Row rows[] = {
        {__LINE__, {"0,0", "1,0", "--metric", "9", "--time", "-1"},
         {"trevanqo nav: distance error 0x80040201 An Invalid Metric Type was specified",
          "trevanqo nav: ete error 0x80040201 An Invalid Metric Type was specified"}},
        {__LINE__, {"0,0", "1,0", "--metric", "0"},
         {"trevanqo nav: distance error 0x80040201 An Invalid Metric Type was specified",
          "trevanqo nav: ete error 0x80040201 An Invalid Metric Type was specified"}},
        {__LINE__, {"0,0,10,0", "1,0", "--time", "analytic-max"}, {"trevanqo nav: ete error 0x800A0006 Overflow"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line);
        const NavRun r = nav(row.args);
        EXPECT_EQ(r.status, 1);
        // The bearing depends on neither metric, so it must survive each of these failures.
        EXPECT_NE(r.out.find("bearing 0\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
        std::string expected;
        for (const std::string& e : row.errors) expected += e + "\n";
        // Equality, not a search: an extra, missing or reordered error line fails the row.
        EXPECT_EQ(r.err, expected);
    }
}

TEST(NavCommand, ReadsPointDecimalsWhateverTheLocale) {
    const NavRun r = nav({"61,12", "60,10", "--metric", "3"}, "de_DE.UTF-8");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("distance 154.49883\n"), std::string::npos) << r.out;
    // This run puts the decimal point in the input: were "10.5" cut short at the point and read as
    // 10, the bearing would be 270.
    const NavRun fraction = nav({"10,20", "10.5,19"}, "de_DE.UTF-8");
    EXPECT_NE(fraction.out.find("bearing 296.56506\n"), std::string::npos) << fraction.out;
}

TEST(NavCommand, BadArgumentsAreNamedThenThePointerToHelpAndExitTwo) {
    struct Row {
        std::vector<std::string> args;
        std::string first_line;  // names the argument and why
    };
    // A position needs two to four finite numbers, so an empty field, a nan or an inf is refused
    // like a letter. The message repeats the argument as typed, as with NAN.
    const std::vector<Row> rows = {
        {{}, "trevanqo nav: FROM: missing"},
        {{"0,0"}, "trevanqo nav: TO: missing"},
        {{"0,0", "1,0", "2,0"}, "trevanqo nav: 2,0: one operand too many: give FROM and TO"},
        {{"0", "1,0"}, "trevanqo nav: 0: not lat,lon[,speed[,direction]] (two to four numbers, \".\" as the decimal point)"},
        {{"0,0,1,2,3", "1,0"}, "trevanqo nav: 0,0,1,2,3: not lat,lon[,speed[,direction]] (two to four numbers, \".\" as the decimal point)"},
        {{"0,0", "1,x"}, "trevanqo nav: 1,x: not lat,lon[,speed[,direction]] (two to four numbers, \".\" as the decimal point)"},
        {{"0,,1", "1,0"}, "trevanqo nav: 0,,1: not lat,lon[,speed[,direction]] (two to four numbers, \".\" as the decimal point)"},
        {{"0,0", "1,0", "--metric"}, "trevanqo nav: --metric: needs a value (M)"},
        {{"0,0", "1,0", "--metric", "far"}, "trevanqo nav: --metric far: not a distance metric (1-4 or a name listed below)"},
        {{"0,0", "1,0", "--time", "1.5"}, "trevanqo nav: --time 1.5: not a time metric (1-4 or a name listed below)"},
        {{"0,0", "1,0", "--speed", "3"}, "trevanqo nav: --speed: unknown option"},
        {{"nan,0", "1,0"}, "trevanqo nav: nan,0: not lat,lon[,speed[,direction]] (two to four numbers, \".\" as the decimal point)"},
        {{"0,0", "1,inf"}, "trevanqo nav: 1,inf: not lat,lon[,speed[,direction]] (two to four numbers, \".\" as the decimal point)"},
        {{"0,0,-inf", "1,0"}, "trevanqo nav: 0,0,-inf: not lat,lon[,speed[,direction]] (two to four numbers, \".\" as the decimal point)"},
        {{"0,0", "1,0,1,NAN"}, "trevanqo nav: 1,0,1,NAN: not lat,lon[,speed[,direction]] (two to four numbers, \".\" as the decimal point)"},
    };
    for (const auto& row : rows) {
        const NavRun r = nav(row.args);
        // These rows carry no line number, so the joined arguments identify the one that failed.
        std::string shown;
        for (const auto& a : row.args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), row.first_line) << shown;
        // The remainder starts at the newline that ends the first line, so nothing else may appear
        // on stderr.
        EXPECT_EQ(r.err.substr(r.err.find('\n')), "\nTry 'trevanqo nav --help' for more information.\n") << shown;
    }
}

}  // namespace
