#include "platform/win32/comm_serial_control.h"

#include <utility>
#include <variant>

#include "platform/port_map.h"
#include "platform/serial_errors.h"
#include "platform/win32/comm_errors.h"
// After the object layer's headers: see comm_errors.h.
#include "platform/win32/comm_reader.h"
#include "platform/win32/comm_settings.h"
#include "platform/win32/message_window.h"
#include "platform/win32/module.h"

namespace trevanqo::platform::win32 {

namespace {

// A read returns once the line has been quiet this long after a byte: a
// sentence at 4800 baud comes as one burst, a character every 2 ms.
constexpr DWORD READ_INTERVAL_MS = 10;

// A handle closed at the end of its scope unless released.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, nullptr); }

private:
    HANDLE handle_;
};

// The exclusive lock of a device: a named object that exists while one
// control holds the device open. Null when another holds it.
HANDLE lock_device(const std::string& device) {
    std::wstring name = widen(device);
    for (wchar_t& c : name)
        if (c == L'\\') c = L'/';
    CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    name = L"Local\\Trevanqo.SerialPort." + name;
    HANDLE lock = CreateMutexW(nullptr, FALSE, name.c_str());
    if (lock != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(lock);
        return nullptr;
    }
    return lock;
}

void configure(HANDLE device, const std::string& name, const SettingsFields& settings) {
    DCB previous{};
    previous.DCBlength = sizeof previous;
    if (!GetCommState(device, &previous)) throw comm_failure("configure", name, GetLastError());
    DCB wanted = previous;
    if (!apply_comm_settings(wanted, settings)) throw comm_failure("configure", name, GetLastError());
    if (!SetCommState(device, &wanted)) {
        DWORD code = GetLastError();
        SetCommState(device, &previous);
        throw comm_failure("configure", name, code);
    }
}

}  // namespace

CommSerialControl::CommSerialControl()
    : window_(std::make_unique<MessageWindow>([this](UINT message, WPARAM wparam, LPARAM) {
          on_message(message, static_cast<std::uint64_t>(wparam));
      })) {}

CommSerialControl::~CommSerialControl() { close_port(); }

bool CommSerialControl::reading() const { return reader_ != nullptr && reader_->running(); }

void CommSerialControl::CommPort(std::int16_t newPort) {
    if (newPort < FIRST_PORT || newPort > LAST_PORT) throw invalid_port_number();
    if (PortOpen()) throw port_already_open();
    port_ = newPort;
}

void CommSerialControl::Settings(const std::string& newSettings) {
    CommSettings parsed = parse_comm_settings(newSettings);
    if (std::holds_alternative<MalformedSettings>(parsed)) throw invalid_settings();
    if (auto* unsupported = std::get_if<UnsupportedSettings>(&parsed))
        throw unsupported_settings(unsupported->reason);

    const SettingsFields& settings = std::get<SettingsFields>(parsed);
    if (PortOpen()) configure(reader_->device(), device_, settings);
    settings_ = settings;
    settings_text_ = newSettings;
}

void CommSerialControl::PortOpen(bool open) {
    if (!open) {
        close_port();
        return;
    }
    if (PortOpen()) throw port_already_open();
    open_port();
}

void CommSerialControl::open_port() {
    std::string device = device_for_port(port_);
    OwnedHandle handle(CreateFileW(widen(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OVERLAPPED, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) throw comm_failure("open", device, GetLastError());
    OwnedHandle lock(lock_device(device));
    if (lock.get() == nullptr) throw comm_failure("open", device, ERROR_BUSY);

    DCB line{};
    line.DCBlength = sizeof line;
    if (!GetCommState(handle.get(), &line)) throw not_a_serial_port(device, GetLastError());
    configure(handle.get(), device, settings_);
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = READ_INTERVAL_MS;
    if (!SetCommTimeouts(handle.get(), &timeouts)) throw comm_failure("open", device, GetLastError());
    // Bytes left in the driver from before this open belong to no one.
    PurgeComm(handle.get(), PURGE_RXCLEAR);

    ++opens_;
    reader_ = std::make_unique<CommReader>(handle.get(), lock.get(), window_->handle(), opens_);
    handle.release();
    lock.release();
    device_ = std::move(device);
    closed_reason_.clear();
}

void CommSerialControl::close_port() {
    reader_.reset();
    device_.clear();
    hangup_pending_ = false;
    redeliver_ = false;
}

std::string CommSerialControl::Input() {
    if (!PortOpen()) return {};
    return reader_->take();
}

void CommSerialControl::on_message(unsigned message, std::uint64_t open) {
    if (message == COMM_DATA_MESSAGE) on_data(open);
    if (message == COMM_LOST_MESSAGE) on_lost(open);
}

void CommSerialControl::on_data(std::uint64_t open) {
    if (!PortOpen() || open != opens_) return;  // from an earlier open
    bool waiting = reader_->message_received();
    if (dispatching_) {
        redeliver_ = true;
        return;
    }
    if (waiting && handlers_.OnComm) notify_comm();
}

void CommSerialControl::on_lost(std::uint64_t open) {
    if (!PortOpen() || open != opens_) return;
    if (dispatching_) {
        hangup_pending_ = true;
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // Bytes that came before the loss are handed on first.
    if (reader_->message_received() && handlers_.OnComm) {
        notify_comm();
        if (alive.expired()) return;
    }
    // The handler may have closed the port, or closed and reopened it: the
    // loss belongs to this open only.
    if (PortOpen() && opens_ == open) lose_device();
}

void CommSerialControl::notify_comm() {
    std::weak_ptr<bool> alive = alive_;
    std::uint64_t this_open = opens_;
    dispatching_ = true;
    auto on_comm = handlers_.OnComm;  // the handler may replace the handlers
    try {
        on_comm();
    } catch (...) {
        // A notification has no caller to report to.
    }
    if (alive.expired()) return;  // the handler ended the control
    dispatching_ = false;
    bool same_open = PortOpen() && opens_ == this_open;
    if (std::exchange(redeliver_, false) && same_open) reader_->post_again();
    if (std::exchange(hangup_pending_, false) && same_open) lose_device();
}

void CommSerialControl::lose_device() {
    std::string reason = "cannot read " + device_ + ": " + system_message(reader_->loss_code());
    close_port();
    closed_reason_ = std::move(reason);
    if (handlers_.OnHangup) {
        auto on_hangup = handlers_.OnHangup;
        try {
            on_hangup();
        } catch (...) {
        }
    }
}

}  // namespace trevanqo::platform::win32
