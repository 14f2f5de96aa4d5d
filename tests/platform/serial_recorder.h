// Records a serial control's notifications in order, the spy way: each
// OnComm reads Input at once, as the receiver's framing does, and keeps
// the bytes; each OnHangup is logged with whether the port was closed by
// then.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/glib_main_loop.h"
#include "receiver/serial_control.h"

namespace trevanqo::platform::testing {

struct SerialRecorder {
    explicit SerialRecorder(receiver::SerialControl& control, bool read_on_comm = true) : control(control) {
        control.set_handlers({
            .OnComm =
                [this, read_on_comm] {
                    events.push_back("OnComm");
                    if (read_on_comm) received += this->control.Input();
                },
            .OnHangup =
                [this] { events.push_back(this->control.PortOpen() ? "OnHangup(open)" : "OnHangup"); },
        });
    }

    // Runs the thread's main loop until `bytes` more bytes came in.
    bool await_bytes(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return iterate_until(nullptr, [&] { return received.size() >= count; }, timeout);
    }
    bool await_event(const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return iterate_until(
            nullptr, [&] { return !events.empty() && events.back() == name; }, timeout);
    }
    std::size_t count(const std::string& name) const {
        std::size_t n = 0;
        for (const std::string& event : events) n += event == name;
        return n;
    }

    receiver::SerialControl& control;
    std::vector<std::string> events;
    std::string received;
};

}  // namespace trevanqo::platform::testing
