/*
 * Keeps a port open by polling: a GLib timer calls tick, which acts on state_. try_enable calls
 * Enable and gives the resulting error text to settle, which chooses the next state and the
 * notices; a network port without an immediate error waits in Opening for a tick before that.
 * While the port is open, tick looks for a new error text and, for a device, for its descriptor
 * among the process's open ones. Failed is final and ends the timer.
 */
#include "tools/port_follower.h"

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "automation/late_bound.h"

namespace trevanqo::tools {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// How often to look whether the open port is still open.
constexpr auto WATCH_INTERVAL = milliseconds(250);

// The wording of strerror depends on the locale, so a reason matches only if it was worded in the
// same language. The size test comes first because the subtraction would wrap around for a shorter
// reason.
bool ends_with_error(const std::string& reason, int error_number) {
    const std::string_view text = std::strerror(error_number);
    return reason.size() >= text.size() && reason.compare(reason.size() - text.size(), text.size(), text) == 0;
}

// The links in /proc/self/fd show the resolved path, so a device named through a symbolic link
// must be resolved before comparing. If that fails, the path is used as given.
std::string real_path(const std::string& path) {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    return ec ? path : real.string();
}

}  // namespace

// Expects a reason that is not empty: an empty one would come out as Other, so tick and settle
// test for that first. Other makes the follower give up, so a new error that should be retried has
// to be listed here.
PortProblem classify_port_error(const std::string& reason) {
    for (int e : {ENOENT, ENODEV, ENXIO, ECONNREFUSED, ECONNRESET, ETIMEDOUT, EHOSTUNREACH, ENETUNREACH})
        if (ends_with_error(reason, e)) return PortProblem::Missing;
    // A network port's connection lost after it was made.
    if (reason.find("was closed by the other end") != std::string::npos ||
        reason.find(" was lost") != std::string::npos)
        return PortProblem::Missing;
    if (ends_with_error(reason, EBUSY)) return PortProblem::Busy;
    for (int e : {EACCES, EPERM})
        if (ends_with_error(reason, e)) return PortProblem::PermissionDenied;
    return PortProblem::Other;
}

PortFollower::PortFollower(automation::Dispatch& gps, std::string device, Notice notice, GiveUp give_up)
    : gps_(gps),
      device_(std::move(device)),
      notice_(std::move(notice)),
      give_up_(std::move(give_up)),
      network_(device_.find("://") != std::string::npos) {}

PortFollower::~PortFollower() {
    // The timer holds a bare pointer to this object and must not fire after it is gone.
    if (source_) g_source_remove(source_);
}

void PortFollower::start() {
    try_enable();
    // The first attempt may already have failed for good and called give_up_, in which case no
    // timer is started.
    if (state_ != State::Failed) source_ = g_timeout_add(WATCH_INTERVAL.count(), on_tick, this);
}

int PortFollower::on_tick(void* self) {
    auto* follower = static_cast<PortFollower*>(self);
    follower->tick();
    // The state is read after tick returns, so give_up_ must not destroy the follower. Clearing
    // source_ keeps the destructor from removing a source that GLib drops on this return.
    if (follower->state_ != State::Failed) return G_SOURCE_CONTINUE;
    follower->source_ = 0;
    return G_SOURCE_REMOVE;
}

bool PortFollower::port_held() const {
    // The descriptor found last time is asked first: a server with a
    // thousand client sockets would otherwise read a thousand links every
    // two seconds.
    std::error_code ec;
    // The number alone proves nothing, as a closed descriptor's number is soon reused, so the
    // link's target is compared. A failed read gives an empty path, which does not match.
    if (held_fd_ >= 0 && fs::read_symlink("/proc/self/fd/" + std::to_string(held_fd_), ec).string() == held_path_)
        return true;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link_ec;
        if (fs::read_symlink(fd.path(), link_ec).string() != held_path_) continue;
        held_fd_ = std::atoi(fd.path().filename().c_str());
        return true;
    }
    held_fd_ = -1;
    return false;
}

static std::string last_port_error(automation::Dispatch& gps) {
    return automation::get_property(gps, "Last_Port_Error").string();
}

void PortFollower::tick() {
    switch (state_) {
        // An attempt on a network port is judged one tick later, about 250 ms. The state from
        // before the attempt is passed on, as settle would otherwise compare with Opening and
        // repeat its notices.
        case State::Opening: return settle(last_port_error(gps_), before_opening_);
        case State::Open: {
            const std::string reason = last_port_error(gps_);
            if (!reason.empty()) {
                if (classify_port_error(reason) != PortProblem::Missing) {
                    state_ = State::Failed;
                    notice_("the port closed: " + reason);
                    return give_up_(1);
                }
                notice_("the port hung up: " + reason + "; trying again every 2 s");
                return lost();
            }
            // A network port has no device path to look for, so only the error text can end its
            // Open state.
            if (network_ || port_held()) return;
            std::error_code ec;
            // The descriptor is gone without an error: if the device still exists, the program
            // itself closed the port, otherwise it was unplugged.
            if (fs::exists(device_, ec)) {
                state_ = State::ClosedByHost;
                notice_("the port of " + device_ + " was closed");
                return;
            }
            notice_("the port hung up: " + device_ + " is gone; trying again every 2 s");
            return lost();
        }
        case State::ClosedByHost:
            // Enable is not called here; the follower only waits for the descriptor to come back,
            // still compared with the path from the last opening.
            if (port_held()) {
                state_ = State::Open;
                notice_("the port of " + device_ + " is open");
            }
            return;
        case State::Missing:
        case State::Busy:
            // Ticks come every 250 ms, so about eight pass between two attempts.
            if (steady_clock::now() - last_attempt_ >= RETRY_INTERVAL) try_enable();
            return;
        case State::Starting:
        case State::Failed: return;
    }
}

// A hang-up, told already: the attempts that follow stay quiet while the
// device stays missing.
void PortFollower::lost() {
    state_ = State::Missing;
    // An empty reason_ with an unchanged state tells settle that the closing was already
    // announced. Setting last_attempt_ makes the first retry wait the full interval.
    reason_.clear();
    last_attempt_ = steady_clock::now();
}

void PortFollower::try_enable() {
    last_attempt_ = steady_clock::now();
    const State before = state_;
    automation::call_method(gps_, "Enable");
    const std::string reason = last_port_error(gps_);
    if (reason.empty() && network_) {
        before_opening_ = before;
        state_ = State::Opening;
        return;
    }
    settle(reason, before);
}

void PortFollower::settle(const std::string& reason, State before) {
    // Success on the very first attempt is silent, and the hints below for a missing or busy port
    // go out only then.
    const bool first = before == State::Starting;
    if (reason.empty()) {
        // Resolved anew at each opening, since after replugging a link may lead to another device
        // node.
        held_path_ = real_path(device_);
        state_ = State::Open;
        if (!first) notice_("the port of " + device_ + " is open");
        reason_.clear();
        return;
    }
    switch (classify_port_error(reason)) {
        case PortProblem::Missing: state_ = State::Missing; break;
        case PortProblem::Busy: state_ = State::Busy; break;
        case PortProblem::PermissionDenied:
            state_ = State::Failed;
            notice_("the port did not open: " + reason);
            notice_("hint: add yourself to the dialout group (sudo usermod -aG dialout $USER), then log in again");
            return give_up_(1);
        case PortProblem::Other:
            state_ = State::Failed;
            notice_("the port did not open: " + reason);
            return give_up_(1);
    }
    // A hang-up was told already; so was the same closed state before.
    const bool told = state_ == before && (reason_.empty() || reason == reason_);
    // Stored only after the comparison above has used the old reason. Missing again with the same
    // text stays quiet; Missing turning to Busy, or a new text, is announced.
    reason_ = reason;
    if (told) return;
    notice_("the port is closed: " + reason + "; trying again every 2 s");
    // A network port has nothing to plug in: its peer is a program that is
    // not listening yet, or has gone; the follower connects again once it is.
    if (first && state_ == State::Missing && network_)
        notice_("hint: nothing accepts connections at " + device_ +
                " yet; start the receiver's server, or name another with --device tcp://HOST:PORT");
    else if (first && state_ == State::Missing)
        notice_("hint: plug the receiver in, or name its device with --device PATH (or map a port with "
                "TREVANQO_PORT_<n>=PATH)");
    if (first && state_ == State::Busy) notice_("hint: another program holds the port; close it, or choose another");
}

}  // namespace trevanqo::tools
