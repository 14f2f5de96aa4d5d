// `trevanqo monitor` run as a process: how a replay ends, what it reads,
// --count, and what it does when stdout fails.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_command.h"

namespace trevanqo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// A program run with its standard input fed by the test through a pipe
// (or a FIFO the program opens itself) and its stdout read as it comes.
class FedProgram {
public:
    // `arguments` after the program; `fifo` non-empty: stdin is /dev/null
    // and the test writes into that FIFO instead.
    FedProgram(const ScratchDir& scratch, std::vector<std::string> arguments, const std::string& fifo = "") {
        const std::string& dir = scratch.path();
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            scratch.enter_fresh_account();
            ::dup2(fifo.empty() ? in[0] : ::open("/dev/null", O_RDONLY), 0);
            ::dup2(out[1], 1);
            const int err = ::open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            std::vector<char*> argv{const_cast<char*>(EXE.c_str())};
            for (std::string& a : arguments) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(EXE.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        out_ = out[0];
        if (fifo.empty()) {
            writer_ = in[1];
        } else {
            ::close(in[1]);
            writer_ = ::open(fifo.c_str(), O_WRONLY);  // waits for the program to open its end
        }
    }
    ~FedProgram() {
        if (writer_ >= 0) ::close(writer_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    void write_line(const std::string& line) { ASSERT_EQ(::write(writer_, line.data(), line.size()), ssize_t(line.size())); }
    // The next line of stdout, or empty when none came within `limit`.
    std::string next_line(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const auto lf = buffer_.find('\n'); lf != std::string::npos) {
                std::string line = buffer_.substr(0, lf);
                buffer_.erase(0, lf + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd ready{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[4096];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // The exit status after `signal`, or -1 when it did not end within `limit`.
    int end_with(int signal, std::chrono::milliseconds limit) {
        ::kill(pid_, signal);
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int writer_ = -1, out_ = -1;
    std::string buffer_;
};

// A writer that pauses never holds the loop: each line's event comes
// before the next line is written, and SIGINT or SIGTERM end the program
// while the writer keeps its end open and writes nothing. Through stdin
// and through a FIFO, for monitor and for serve.
TEST_F(Monitor, APausingWriterHoldsNothingBack) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        const char* legend;
        std::vector<std::string> arguments;
        std::string fifo;
        std::string event;  // in each line the program prints for a reading
        int signal;
    };
    const Row rows[] = {
        {"monitor, stdin", {"monitor", "--no-gui", "--format", "json", "--replay", "-"}, "", "NewReading", SIGINT},
        {"monitor, FIFO", {"monitor", "--no-gui", "--format", "json", "--replay", fifo}, fifo, "NewReading", SIGTERM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        FedProgram program(scratch_, row.arguments, row.fifo);
        for (int s = 0; s < 3; ++s) {
            program.write_line(rmc(s));
            std::string line;
            do line = program.next_line(5s);
            while (!line.empty() && line.find(row.event) == std::string::npos);
            EXPECT_NE(line.find(row.event), std::string::npos) << "line " << s << "'s event before the next line; "
                                                             << read_file(dir_ + "/err");
        }
        // Generous: a program blocked in read() would never end.
        EXPECT_EQ(program.end_with(row.signal, 5s), 0) << read_file(dir_ + "/err");
    }
}

// A loopback port no one listens on now.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// serve's loop too: a client watching a replay from a pausing pipe gets
// each line's report before the next line, and SIGTERM ends the server
// while the writer keeps its end open.
TEST_F(Monitor, AServedReplayFromAPausingPipeHoldsNothingBack) {
    const int port = free_port();
    FedProgram program(scratch_, {"serve", "--replay", "-", "--listen", "127.0.0.1:" + std::to_string(port)});
    int client = -1;
    for (int attempt = 0; attempt < 100 && client < 0; ++attempt) {
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            client = -1;
            std::this_thread::sleep_for(50ms);
        }
    }
    ASSERT_GE(client, 0) << read_file(dir_ + "/err");
    const std::string watch = "?WATCH={\"enable\":true,\"json\":true}\n";
    ASSERT_EQ(::write(client, watch.data(), watch.size()), ssize_t(watch.size()));
    std::string received;
    auto wait_for_reports = [&](std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + 5s;
        auto reports = [&] {
            std::size_t n = 0;
            for (std::size_t at = 0; (at = received.find("\"class\":\"TPV\"", at)) != std::string::npos; ++at) ++n;
            return n;
        };
        while (reports() < count && std::chrono::steady_clock::now() < until) {
            pollfd ready{client, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(client, chunk, sizeof chunk);
            if (n <= 0) break;
            received.append(chunk, static_cast<std::size_t>(n));
        }
        return reports() >= count;
    };
    // The daemon's reports close a cycle at the next one's first sentence,
    // and once the cycle's last sentence is known (here the RMC), at that
    // sentence: the first line's report comes with the second line, both
    // cycles at once, and from then on each line brings its own.
    program.write_line(rmc(0));
    program.write_line(rmc(1));
    EXPECT_TRUE(wait_for_reports(2)) << "lines 0 and 1:\n" << received;
    program.write_line(rmc(2));
    EXPECT_TRUE(wait_for_reports(3)) << "line 2:\n" << received;
    EXPECT_EQ(program.end_with(SIGTERM, 5s), 0) << read_file(dir_ + "/err");
    ::close(client);
}

// The end of a replayed file ends its last line, as `decode` reads it;
// a log of CR-only lines gets the hint that names the cause.
TEST_F(Monitor, AReplaysLastLineWithoutALineEndIsHandedOn) {
    std::string five;
    for (int s = 0; s < 5; ++s) five += rmc(s);
    for (const std::string& text : {five.substr(0, five.size() - 2), five.substr(0, five.size() - 1)}) {
        const CommandResult r = monitor("--replay '" + write("five.nmea", text) + "' --speed 1000");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readings_in(r.out), 5u) << r.out;
    }
    // A CR-only log is one line to the framing: the hint names the cause.
    std::string cr_only;
    for (char c : five)
        if (c != '\n') cr_only += c;
    const CommandResult r = monitor("--replay '" + write("cr.nmea", cr_only) + "' --speed 1000");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the input ends its lines with CR alone (4 of them)"), std::string::npos) << r.err;
}

// --gui asks for the window: without a display the monitor says it runs
// without one, instead of leaving it out silently.
TEST_F(Monitor, GuiWithoutADisplaySaysSo) {
    const std::string file = write("one.nmea", rmc(0));
    const CommandResult r = run_command("env -u DISPLAY -u WAYLAND_DISPLAY " + scratch_.fresh_account() +
                                        "timeout 60 " + EXE + " monitor --gui --format json --replay '" + file + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readings_in(r.out), 1u);
    EXPECT_NE(r.err.find("trevanqo monitor: --gui: no display to show the window on"), std::string::npos) << r.err;
}

// monitor registers the server it finds when nothing usable is
// registered, and says what it wrote: relative to the store's folder when
// the server lies in the prefix that holds the store (here the build
// tree, as ~/.local would hold both), absolute otherwise; a second run
// finds it and registers nothing.
TEST_F(Monitor, ItRegistersItsServerAndSaysWhatItWrote) {
    const fs::path build_tree = fs::path(EXE).parent_path().parent_path();
    const fs::path in_tree = build_tree / ("registration-test-" + std::to_string(::getpid()));
    struct Row {
        std::string data_home;
        std::string written;  // in the notice and the store
    };
    const Row rows[] = {
        {in_tree.string(), "../../component/libtrevanqo.so"},  // the build tree as the prefix of the store
        {dir_ + "/share", (build_tree / "component" / "libtrevanqo.so").string()},
    };
    const std::string file = write("one.nmea", rmc(0));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.data_home);
        const std::string run = "env XDG_DATA_HOME='" + row.data_home + "' XDG_DATA_DIRS='" + dir_ +
                                "/none' timeout 60 " + EXE + " monitor --no-gui --format json --replay '" + file + "'";
        const CommandResult first = run_command(run);
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(readings_in(first.out), 1u);
        EXPECT_NE(first.err.find("registered "), std::string::npos) << first.err;
        EXPECT_NE(first.err.find(row.written), std::string::npos) << first.err;
        const std::string store = read_file(row.data_home + "/trevanqo/registry.ini");
        EXPECT_NE(store.find("server = " + row.written + "\n"), std::string::npos) << store;
        const CommandResult second = run_command(run);
        EXPECT_EQ(readings_in(second.out), 1u) << second.err;
        EXPECT_EQ(second.err.find("registered "), std::string::npos) << second.err;
    }
    fs::remove_all(in_tree);
}

}  // namespace
}  // namespace trevanqo::testing
