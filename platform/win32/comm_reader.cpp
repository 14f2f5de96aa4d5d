/*
 * Drains an open port on its own thread and hands the bytes to the owner's thread. The reader
 * appends to a shared buffer under a critical section and posts a window message; the owner
 * answers the message, then takes the bytes. A flag under the same lock keeps at most one data
 * message outstanding, however many reads complete meanwhile. A failed read stores its code, posts
 * a loss message and ends the thread.
 */
#include "platform/win32/comm_reader.h"

#include <process.h>

#include <system_error>

namespace trevanqo::platform::win32 {

namespace {

constexpr std::size_t READ_CHUNK = 4096;

class Guard {
public:
    explicit Guard(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~Guard() { LeaveCriticalSection(&section_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    CRITICAL_SECTION& section_;
};

}  // namespace

CommReader::CommReader(HANDLE device, HANDLE lock, HWND owner, std::uint64_t open)
    : device_(device), lock_(lock), owner_(owner), open_(open) {
    InitializeCriticalSection(&guard_);
    // Manual reset, so once set it stays set, and whichever of the reader's waits comes next sees
    // the stop. It must exist before the thread starts, as must the critical section.
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // _beginthreadex rather than CreateThread: the thread allocates through
    // the C runtime.
    if (stop_ != nullptr)
        thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CommReader::thread_main, this, 0, nullptr));
    if (thread_ == nullptr) {
        DWORD code = GetLastError();
        if (stop_ != nullptr) CloseHandle(stop_);
        CloseHandle(lock_);
        CloseHandle(device_);
        DeleteCriticalSection(&guard_);
        throw std::system_error(static_cast<int>(code), std::system_category(), "cannot start the serial reader");
    }
}

CommReader::~CommReader() {
    // The thread has to be gone before anything it uses is released: it may still be inside a read
    // on the device or holding the critical section.
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(stop_);
    CloseHandle(device_);
    CloseHandle(lock_);
    DeleteCriticalSection(&guard_);
}

// A wait of zero only polls: a thread handle is signalled once the thread has ended, so a timeout
// means it still runs.
bool CommReader::running() const { return WaitForSingleObject(thread_, 0) == WAIT_TIMEOUT; }

std::string CommReader::take() {
    Guard guard(guard_);
    std::string bytes = std::move(received_);
    // A moved-from string has unspecified contents, so it is emptied explicitly before the next
    // append.
    received_.clear();
    return bytes;
}

bool CommReader::message_received() {
    Guard guard(guard_);
    // Cleared even when no bytes wait, as after a take that ran ahead of the message; otherwise no
    // later arrival would post.
    message_on_its_way_ = false;
    return !received_.empty();
}

void CommReader::post_again() {
    Guard guard(guard_);
    if (received_.empty() || message_on_its_way_) return;
    message_on_its_way_ = PostMessageW(owner_, COMM_DATA_MESSAGE, static_cast<WPARAM>(open_), 0) != FALSE;
}

DWORD CommReader::loss_code() const {
    Guard guard(guard_);
    return loss_code_;
}

unsigned __stdcall CommReader::thread_main(void* self) {
    static_cast<CommReader*>(self)->read_until_stopped();
    return 0;
}

void CommReader::read_until_stopped() {
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr) {
        lose(GetLastError());
        return;
    }
    char buffer[READ_CHUNK];
    for (;;) {
        ResetEvent(overlapped.hEvent);
        DWORD count = 0;
        BOOL done = ReadFile(device_, buffer, sizeof buffer, &count, &overlapped);
        DWORD code = done ? ERROR_SUCCESS : GetLastError();
        if (!done && code == ERROR_IO_PENDING) {
            HANDLE waits[] = {overlapped.hEvent, stop_};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                CancelIo(device_);
                // Cancelling only asks for the end of the read. The system may write to the buffer
                // and the OVERLAPPED until it completes, and both are on this stack, so the thread
                // waits here before leaving.
                GetOverlappedResult(device_, &overlapped, &count, TRUE);
                break;
            }
            done = GetOverlappedResult(device_, &overlapped, &count, FALSE);
            code = done ? ERROR_SUCCESS : GetLastError();
        }
        // The read may have finished just as the stop came; its bytes or its failure are then
        // dropped.
        if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) break;
        if (!done) {
            lose(code);
            break;
        }
        if (count > 0) {
            deliver(buffer, count);
            continue;
        }
        // An empty read that is no failure: ask the device whether it is
        // still there, and do not spin while it answers.
        if (!ClearCommError(device_, nullptr, nullptr)) {
            lose(GetLastError());
            break;
        }
        if (WaitForSingleObject(stop_, 10) == WAIT_OBJECT_0) break;
    }
    CloseHandle(overlapped.hEvent);
}

void CommReader::deliver(const char* bytes, std::size_t count) {
    Guard guard(guard_);
    received_.append(bytes, count);
    // The oldest bytes go first: 65000 waiting plus 1000 new make 66000, so the first 464 are
    // erased to leave 65536.
    if (received_.size() > MAX_UNREAD) received_.erase(0, received_.size() - MAX_UNREAD);
    // A post that fails leaves the flag false, so the next delivery tries again.
    if (!message_on_its_way_)
        message_on_its_way_ = PostMessageW(owner_, COMM_DATA_MESSAGE, static_cast<WPARAM>(open_), 0) != FALSE;
}

void CommReader::lose(DWORD code) {
    {
        // The code is stored before the message is posted, so the owner finds it when the message
        // arrives.
        Guard guard(guard_);
        loss_code_ = code;
    }
    PostMessageW(owner_, COMM_LOST_MESSAGE, static_cast<WPARAM>(open_), 0);
}

}  // namespace trevanqo::platform::win32
