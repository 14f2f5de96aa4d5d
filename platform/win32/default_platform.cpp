// The platform of a GPS created by a host, on Windows, until the Win32
// adapters join it: no serial port opens, no heartbeat runs and no window
// shows, so the receiver runs headless on the simulator and on text fed to
// it; the clock is the system's local time.
#include "component/default_platform.h"

#include "automation/error.h"

// After our own headers: the Windows headers define S_OK, E_FAIL,
// DISPATCH_METHOD and the like as macros, which would rewrite the object
// layer's declarations of the same names.
#include <windows.h>
#include <oleauto.h>

namespace trevanqo {

namespace {

class NoSerialControl final : public receiver::SerialControl {
public:
    std::int16_t CommPort() const override { return port_; }
    void CommPort(std::int16_t newPort) override { port_ = newPort; }
    std::string Settings() const override { return settings_; }
    void Settings(const std::string& newSettings) override { settings_ = newSettings; }
    bool PortOpen() const override { return false; }
    void PortOpen(bool open) override {
        if (open)
            throw automation::Error(automation::hresult(0x800A1F42), "GPS", "serial ports are not available here");
    }
    std::string Input() override { return {}; }
    void set_handlers(Handlers) override {}

private:
    std::int16_t port_ = 1;
    std::string settings_ = "4800,N,8,1";
};

class LocalClock final : public receiver::Clock {
public:
    automation::Date now_local() const override {
        SYSTEMTIME t;
        GetLocalTime(&t);
        t.wMilliseconds = 0;
        double date = 0;
        SystemTimeToVariantTime(&t, &date);
        return automation::Date{date};
    }
};

class PlaceholderPlatform final : public receiver::PlatformServices {
public:
    std::unique_ptr<receiver::SerialControl> create_serial_control() override {
        return std::make_unique<NoSerialControl>();
    }
    std::unique_ptr<receiver::Timer> start_timer(int, std::function<void()>) override {
        return std::make_unique<receiver::Timer>();
    }
    const receiver::Clock& clock() const override { return clock_; }
    std::unique_ptr<receiver::WindowView> create_window_view(const receiver::WindowState&,
                                                             receiver::WindowCommands&) override {
        return nullptr;
    }

private:
    LocalClock clock_;
};

}  // namespace

std::shared_ptr<receiver::PlatformServices> default_platform() {
    static std::shared_ptr<receiver::PlatformServices> platform = std::make_shared<PlaceholderPlatform>();
    return platform;
}

}  // namespace trevanqo
