#include "tools/replay.h"

#include <fcntl.h>
#include <glib.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "automation/error.h"
#include "tools/replay_pacing.h"

namespace trevanqo::tools {

namespace {

using automation::Error;

Error replay_error(const std::string& what) {
    return Error(automation::E_FAIL, std::string(automation::LIBRARY_SOURCE), what);
}

// Once everything is written, how often to look whether the port has read it.
constexpr auto DRAIN_POLL = std::chrono::milliseconds(20);

}  // namespace

Replay::Replay(const std::string& file, std::string_view settings, double speed) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw replay_error("cannot read " + file + ": " + std::strerror(errno));
    std::ostringstream contents;
    contents << in.rdbuf();
    text_ = contents.str();

    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw replay_error(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    device_ = name;
    // The replay keeps its own descriptor of the slave, so the line never
    // hangs up between the port's close and reopen; raw, so nothing is
    // echoed back or translated before the port sets its own mode.
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    lines_ = split_lines(text_);
    PacingOptions pacing;
    pacing.speed = speed;
    if (auto rate = line_rate_bytes_per_second(settings)) pacing.bytes_per_second = *rate;
    std::chrono::nanoseconds at{0};
    for (std::chrono::nanoseconds delay : replay_delays(lines_, pacing)) {
        at += delay;
        due_.push_back(at);
    }
}

Replay::~Replay() {
    if (source_) g_source_remove(source_);
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

void Replay::start(std::function<void()> finished) {
    finished_ = std::move(finished);
    started_ = std::chrono::steady_clock::now();
    next_ = 0;
    schedule_next();
}

int Replay::on_timer(void* self) {
    auto* replay = static_cast<Replay*>(self);
    replay->source_ = 0;
    replay->write_due_lines();
    replay->schedule_next();
    return G_SOURCE_REMOVE;
}

void Replay::write_due_lines() {
    const auto elapsed = std::chrono::steady_clock::now() - started_;
    while (next_ < lines_.size() && due_[next_] <= elapsed) {
        std::string_view line = lines_[next_];
        while (!line.empty()) {
            ssize_t n = ::write(master_, line.data(), line.size());
            if (n > 0) {
                line.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // The pseudo-terminal's buffer is full (the port is closed,
                // or not reading): try the rest of the line at the next turn.
                lines_[next_] = line;
                return;
            }
        }
        ++next_;
    }
}

void Replay::schedule_next() {
    using namespace std::chrono;
    if (next_ < lines_.size()) {
        auto wait = due_[next_] - (steady_clock::now() - started_);
        auto ms = std::max<long long>(0, duration_cast<milliseconds>(wait + milliseconds(1) - nanoseconds(1)).count());
        if (ms == 0 && wait > nanoseconds(0)) ms = 1;
        source_ = g_timeout_add(static_cast<guint>(std::min<long long>(ms, 1000)), on_timer, this);
        return;
    }
    // Everything is written: finished once the port has read it all (its
    // framing handles what it reads at once).
    int waiting = 0;
    if (ioctl(slave_, FIONREAD, &waiting) == 0 && waiting == 0) {
        if (finished_) finished_();
        return;
    }
    source_ = g_timeout_add(static_cast<guint>(DRAIN_POLL.count()), on_timer, this);
}

}  // namespace trevanqo::tools
