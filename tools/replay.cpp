#include "tools/replay.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "automation/error.h"

namespace trevanqo::tools {

namespace {

using automation::Error;
using namespace std::chrono;

Error replay_error(const std::string& what) {
    return Error(automation::E_FAIL, std::string(automation::LIBRARY_SOURCE), what);
}

constexpr std::size_t BLOCK = 64 * 1024;
// A "line" longer than this (no LF in sight) goes out in pieces of it, so
// that memory stays bounded whatever the input.
constexpr std::size_t LONGEST_LINE = 64 * 1024;
// Once everything is written: how often to look whether the port has read
// it all, and how long the slave's queue must stay empty to be sure the
// pseudo-terminal has handed on the last bytes written to the master.
constexpr auto DRAIN_POLL = milliseconds(10);
constexpr auto DRAIN_QUIET = milliseconds(200);

PacingOptions pacing_of(std::string_view settings, double speed, double max_gap_s) {
    PacingOptions pacing;
    pacing.speed = speed;
    pacing.max_gap_s = max_gap_s;
    if (auto rate = line_rate_bytes_per_second(settings)) pacing.bytes_per_second = *rate;
    return pacing;
}

}  // namespace

std::unique_ptr<Replay> Replay::of_file(const std::string& path, std::string_view settings, double speed,
                                        double max_gap_s) {
    const bool from_stdin = path == "-";
    const std::string name = from_stdin ? "standard input" : path;
    // O_NONBLOCK: a FIFO opens at once instead of waiting for its writer.
    const int fd = from_stdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw replay_error("cannot read " + name + ": " + std::strerror(errno));
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        if (!from_stdin) ::close(fd);
        throw replay_error("cannot read " + name + ": " + std::strerror(EISDIR));
    }
    try {
        return std::unique_ptr<Replay>(new Replay(fd, name, {}, settings, speed, max_gap_s));
    } catch (...) {
        if (!from_stdin) ::close(fd);
        throw;
    }
}

std::unique_ptr<Replay> Replay::of_text(std::string_view text, std::string_view settings, double speed,
                                        double max_gap_s) {
    return std::unique_ptr<Replay>(new Replay(-1, "the sample drive", text, settings, speed, max_gap_s));
}

Replay::Replay(int input, std::string name, std::string_view text, std::string_view settings, double speed,
               double max_gap_s)
    : input_(input), name_(std::move(name)), text_(text), pacer_(pacing_of(settings, speed, max_gap_s)) {
    // A pipe, FIFO or terminal may hold nothing for a while: it is read
    // once the loop hears it is readable. A file always answers at once.
    struct stat info {};
    waits_for_writer_ = input_ >= 0 && fstat(input_, &info) == 0 && !S_ISREG(info.st_mode);
    char path[256] = {};
    if (openpty(&master_, &slave_, path, nullptr, nullptr) != 0)
        throw replay_error(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    device_ = path;
    // The replay keeps its own descriptor of the slave, so the line never
    // hangs up between the port's close and reopen; raw, so nothing is
    // echoed back or translated before the port sets its own mode.
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

Replay::~Replay() {
    if (source_) g_source_remove(source_);
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    if (input_ > STDIN_FILENO) ::close(input_);
}

void Replay::start(Finished finished) {
    finished_ = std::move(finished);
    started_ = steady_clock::now();
    schedule(nanoseconds(0));
}

int Replay::on_timer(void* self) {
    auto* replay = static_cast<Replay*>(self);
    replay->source_ = 0;
    replay->step();
    return G_SOURCE_REMOVE;
}

void Replay::schedule(nanoseconds wait) {
    auto ms = duration_cast<milliseconds>(wait + milliseconds(1) - nanoseconds(1)).count();
    ms = std::clamp<long long>(ms, 0, 1000);
    source_ = g_timeout_add(static_cast<guint>(ms), on_timer, this);
}

bool Replay::input_ready() {
    if (!waits_for_writer_) return true;
    pollfd ready{input_, POLLIN, 0};
    int n;
    do n = ::poll(&ready, 1, 0);
    while (n < 0 && errno == EINTR);
    return n != 0;  // readable, at its end, or failing: read() tells which without blocking
}

Replay::Next Replay::read_next_line() {
    // The next line of the input, ended by LF, or the rest of it; a pipe,
    // FIFO or terminal is read only when poll says read() will not block.
    for (;;) {
        std::string_view available;
        if (input_ < 0) {
            available = text_.substr(block_at_);
        } else {
            if (block_at_ == block_.size() && !input_ended_) {
                if (!input_ready()) return Next::Wait;
                block_.resize(BLOCK);
                ssize_t n;
                do n = ::read(input_, block_.data(), block_.size());
                while (n < 0 && errno == EINTR);
                if (n < 0 && errno == EAGAIN) {
                    block_.clear();
                    block_at_ = 0;
                    return Next::Wait;
                }
                if (n < 0) failure_ = "cannot read " + name_ + ": " + std::strerror(errno);
                block_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
                block_at_ = 0;
                input_ended_ = n <= 0;
            }
            available = std::string_view(block_).substr(block_at_);
        }
        if (available.empty()) break;
        const std::size_t room = LONGEST_LINE - partial_.size();
        const std::size_t lf = available.substr(0, room).find('\n');
        const std::size_t take = lf == std::string_view::npos ? std::min(room, available.size()) : lf + 1;
        partial_.append(available.substr(0, take));
        block_at_ += take;
        if (lf != std::string_view::npos || partial_.size() == LONGEST_LINE) break;
    }
    if (partial_.empty()) return Next::End;
    line_ = std::string(mender_.mend(partial_, scratch_));
    // The end of the input ends its last line.
    if (input_ < 0 ? block_at_ == text_.size() : input_ended_) line_ += mender_.end_of_input();
    partial_.clear();
    line_at_ = 0;
    due_ += pacer_.next(line_);
    have_line_ = true;
    return Next::Line;
}

bool Replay::write_pending() {
    while (line_at_ < line_.size()) {
        const ssize_t n = ::write(master_, line_.data() + line_at_, line_.size() - line_at_);
        if (n > 0) line_at_ += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else return false;  // the pseudo-terminal is full (the port is closed or not reading)
    }
    have_line_ = false;
    ++lines_written_;
    return true;
}

void Replay::step() {
    for (;;) {
        if (!have_line_ && !failure_.empty()) break;
        if (!have_line_) {
            const Next next = read_next_line();
            if (next == Next::End) break;
            if (next == Next::Wait) {
                // Readable, or its writer gone: step() then reads without blocking.
                const auto readable = [](int, GIOCondition, gpointer self) -> gboolean { return on_timer(self); };
                source_ = g_unix_fd_add(input_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), readable, this);
                return;
            }
        }
        const nanoseconds wait = due_ - (steady_clock::now() - started_);
        if (wait > nanoseconds(0)) return schedule(wait);
        if (!write_pending()) return schedule(milliseconds(1));
    }
    if (!failure_.empty()) return finish(failure_);
    if (lines_written_ == 0) return finish({});  // an empty text: nothing to wait for
    // Everything is written: finished once the port has read it all.
    int waiting = 0;
    const bool empty = ioctl(slave_, FIONREAD, &waiting) == 0 && waiting == 0;
    const auto now = steady_clock::now();
    if (!empty) quiet_ = false;
    else if (!quiet_) quiet_ = true, quiet_since_ = now;
    if (quiet_ && now - quiet_since_ >= DRAIN_QUIET) return finish({});
    schedule(DRAIN_POLL);
}

void Replay::finish(std::string failure) {
    if (finished_) {
        Finished finished = std::move(finished_);
        finished_ = nullptr;
        finished(failure);
    }
}

}  // namespace trevanqo::tools
