// A replay of recorded NMEA text over a pseudo-terminal: the slave stands
// in for the receiver's serial device, and the file is written to the
// master paced as a receiver sends it (tools/replay_pacing.h).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanqo::tools {

class Replay {
public:
    // Opens the pseudo-terminal and reads `file`. Throws automation::Error
    // when either fails.
    Replay(const std::string& file, std::string_view settings, double speed);
    ~Replay();
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    // The slave's path, for the port map.
    const std::string& device() const { return device_; }

    // Starts writing on the thread-default GLib main context. `finished`
    // runs once the whole file is written and the port has read it all.
    void start(std::function<void()> finished);

private:
    static int on_timer(void* self);
    void write_due_lines();
    void schedule_next();

    int master_ = -1;
    int slave_ = -1;
    std::string device_;
    std::string text_;
    std::vector<std::string_view> lines_;
    std::vector<std::chrono::nanoseconds> due_;  // from the start, for each line
    std::size_t next_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::function<void()> finished_;
    unsigned source_ = 0;
};

}  // namespace trevanqo::tools
