// The open port of a CommSerialControl: the device handle, its exclusive
// lock and the reader thread that drains it (see comm_serial_control.h).
//
// The thread shares only the unread bytes, guarded by a critical section,
// with the owner; everything else it tells the owner by posted messages
// carrying the open's number, so that a message from an earlier open can
// be told apart.
#pragma once

#include <cstdint>
#include <string>

#include <windows.h>

namespace trevanqo::platform::win32 {

inline constexpr UINT COMM_DATA_MESSAGE = WM_APP + 1;  // bytes are waiting
inline constexpr UINT COMM_LOST_MESSAGE = WM_APP + 2;  // the device went away

class CommReader {
public:
    // Takes both handles; starts the thread, which posts to `owner`.
    CommReader(HANDLE device, HANDLE lock, HWND owner, std::uint64_t open);
    // Stops the thread, waits for it, closes the handles.
    ~CommReader();
    CommReader(const CommReader&) = delete;
    CommReader& operator=(const CommReader&) = delete;

    HANDLE device() const { return device_; }
    bool running() const;

    // The unread bytes, removed.
    std::string take();
    // A data message arrived: the next arrival posts again. Whether bytes wait.
    bool message_received();
    // Posts a data message if bytes wait and none is on its way.
    void post_again();
    // The failure that ended the thread.
    DWORD loss_code() const;

    static constexpr std::size_t MAX_UNREAD = 64 * 1024;

private:
    static unsigned __stdcall thread_main(void* self);
    void read_until_stopped();
    void deliver(const char* bytes, std::size_t count);
    void lose(DWORD code);

    HANDLE device_;
    HANDLE lock_;
    HWND owner_;
    std::uint64_t open_;
    HANDLE stop_ = nullptr;
    HANDLE thread_ = nullptr;

    mutable CRITICAL_SECTION guard_;
    std::string received_;
    bool message_on_its_way_ = false;
    DWORD loss_code_ = 0;
};

}  // namespace trevanqo::platform::win32
