#include "receiver/text_feed.h"

namespace trevanqo::receiver {

struct TextFeedPlatform::Line {
    bool control_exists = false;
    bool open = false;
    // What has come and not been read: older text kept, then the text of
    // the feed under way, which is only kept if its OnComm leaves it unread.
    std::string waiting;
    std::string_view fresh;
    SerialControl::Handlers handlers;

    void keep_fresh() {
        waiting.append(fresh);
        fresh = {};
    }
    void take(std::string& into) {
        into.append(waiting);
        waiting.clear();
        into.append(fresh);
        fresh = {};
    }
};

namespace {

class TextFeedControl final : public SerialControl {
public:
    explicit TextFeedControl(std::shared_ptr<TextFeedPlatform::Line> line) : line_(std::move(line)) {
        line_->control_exists = true;
    }
    ~TextFeedControl() override {
        line_->control_exists = false;
        line_->open = false;
        line_->handlers = {};
    }

    std::int16_t CommPort() const override { return port_; }
    void CommPort(std::int16_t newPort) override { port_ = newPort; }
    std::string Settings() const override { return settings_; }
    void Settings(const std::string& newSettings) override { settings_ = newSettings; }
    bool PortOpen() const override { return line_->open; }
    void PortOpen(bool open) override { line_->open = open; }
    std::string Input() override {
        std::string out;
        line_->take(out);
        return out;
    }
    void append_input(std::string& into) override { line_->take(into); }
    void set_handlers(Handlers handlers) override { line_->handlers = std::move(handlers); }

private:
    std::shared_ptr<TextFeedPlatform::Line> line_;
    std::int16_t port_ = 1;
    std::string settings_ = "4800,N,8,1";
};

class StillTimer final : public Timer {};

class StillClock final : public Clock {
public:
    automation::Date now_local() const override { return 0; }
};

}  // namespace

TextFeedPlatform::TextFeedPlatform() : line_(std::make_shared<Line>()) {}
TextFeedPlatform::~TextFeedPlatform() = default;

void TextFeedPlatform::feed(std::string_view bytes) {
    if (!line_->control_exists || !line_->open || bytes.empty()) return;
    line_->keep_fresh();  // a feed nested in a handler: the outer one's text comes first
    line_->fresh = bytes;
    // A handler may replace the handlers; the one running stays alive.
    const std::function<void()> on_comm = line_->handlers.OnComm;
    if (on_comm) on_comm();
    line_->keep_fresh();  // unread: `bytes` is the caller's, and goes
}

std::unique_ptr<SerialControl> TextFeedPlatform::create_serial_control() {
    return std::make_unique<TextFeedControl>(line_);
}

std::unique_ptr<Timer> TextFeedPlatform::start_timer(int, std::function<void()>) {
    return std::make_unique<StillTimer>();
}

const Clock& TextFeedPlatform::clock() const {
    static const StillClock still;
    return still;
}

std::unique_ptr<WindowView> TextFeedPlatform::create_window_view(const WindowState&, WindowCommands&) {
    return nullptr;
}

}  // namespace trevanqo::receiver
