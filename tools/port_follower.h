// Follows a receiver that is plugged in late, unplugged and plugged back
// in, the way users of serial GPS daemons expect: while the port is closed
// because its device is missing (it did not exist, or it hung up) or busy,
// it calls Enable every 2 s until the port opens. One notice goes out at
// each change of state (closed with the reason, open again), never one
// per attempt. Permission denied does not mend itself: the reason goes out
// with a hint and the follower gives up with status 1, as it does for any
// other reason a port did not open.
//
// The host sees its port through the component's public surface only
// (Enable, Last_Port_Error). A hang-up shows as a reason in
// Last_Port_Error (a network port's refused or lost connection), or, for a
// device, as the port's descriptor gone from the process's open ones. A
// device port closed while its device is still there was closed on purpose
// (the window's Disable button): that is noticed, and not undone. A network
// port (tcp://, udp://, gpsd://) connects after Enable returns, so it counts
// as open once a check later finds no reason; a refused or lost connection
// counts as a missing device.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "automation/dispatch.h"

namespace trevanqo::tools {

class PortFollower {
public:
    using Notice = std::function<void(const std::string&)>;
    using GiveUp = std::function<void(int status)>;

    static constexpr std::chrono::seconds RETRY_INTERVAL{2};

    // `gps` has its CommPort set; `device` is the path that port maps to.
    PortFollower(automation::Dispatch& gps, std::string device, Notice notice, GiveUp give_up);
    ~PortFollower();
    PortFollower(const PortFollower&) = delete;
    PortFollower& operator=(const PortFollower&) = delete;

    // Enables the port now and follows it from the thread-default GLib
    // main context.
    void start();

private:
    enum class State { Starting, Opening, Open, Missing, Busy, ClosedByHost, Failed };

    static int on_tick(void* self);
    void tick();
    void try_enable();
    // The outcome of an attempt that started in state `before`.
    void settle(const std::string& reason, State before);
    void lost();
    bool port_held() const;

    automation::Dispatch& gps_;
    std::string device_;
    std::string held_path_;  // the device's real path while the port is open
    mutable int held_fd_ = -1;  // the descriptor that held it when last looked at
    Notice notice_;
    GiveUp give_up_;
    bool network_;
    State state_ = State::Starting;
    State before_opening_ = State::Starting;
    std::string reason_;
    std::chrono::steady_clock::time_point last_attempt_;
    unsigned source_ = 0;
};

// What a port error text means for following: the classes above, from the
// system's reason at its end.
enum class PortProblem { Missing, Busy, PermissionDenied, Other };
PortProblem classify_port_error(const std::string& reason);

}  // namespace trevanqo::tools
