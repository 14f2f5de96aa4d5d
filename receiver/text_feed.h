// A platform made of text alone, for tools that run the receiver's own
// framing and decoding over a file or a pipe.
//
// Its serial control takes any port number and settings and opens at
// once; fed text reaches an open port as a serial line's bytes would, in
// the chunks it is fed in, each raising OnComm. The timer never ticks (no
// heartbeat: no NoData, no simulator), the clock stands still, and there
// is no window view.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "receiver/platform_services.h"

namespace trevanqo::receiver {

class TextFeedPlatform final : public PlatformServices {
public:
    TextFeedPlatform();
    ~TextFeedPlatform() override;

    // Delivers `bytes` to the port and raises OnComm; dropped while the
    // port is closed.
    void feed(std::string_view bytes);

    std::unique_ptr<SerialControl> create_serial_control() override;
    std::unique_ptr<Timer> start_timer(int interval_ms, std::function<void()> tick) override;
    const Clock& clock() const override;
    std::unique_ptr<WindowView> create_window_view(const WindowState& state, WindowCommands& commands) override;

    struct Line;  // what the platform and its control share

private:
    std::shared_ptr<Line> line_;
};

}  // namespace trevanqo::receiver
