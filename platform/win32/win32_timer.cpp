#include "platform/win32/win32_timer.h"

// After the object layer's headers: see comm_errors.h.
#include "platform/win32/message_window.h"

namespace trevanqo::platform::win32 {

namespace {

constexpr UINT_PTR TIMER_ID = 1;

class Win32Timer final : public receiver::Timer {
public:
    Win32Timer(int interval_ms, std::function<void()> tick)
        : tick_(std::move(tick)), window_([this](UINT message, WPARAM, LPARAM) {
              if (message == WM_TIMER && tick_) tick_();
          }) {
        if (interval_ms > 0) SetTimer(window_.handle(), TIMER_ID, static_cast<UINT>(interval_ms), nullptr);
    }
    // The window's destruction kills its timer and drops a WM_TIMER still queued.
    ~Win32Timer() override { KillTimer(window_.handle(), TIMER_ID); }

private:
    std::function<void()> tick_;
    MessageWindow window_;
};

}  // namespace

std::unique_ptr<receiver::Timer> start_win32_timer(int interval_ms, std::function<void()> tick) {
    return std::make_unique<Win32Timer>(interval_ms, std::move(tick));
}

}  // namespace trevanqo::platform::win32
