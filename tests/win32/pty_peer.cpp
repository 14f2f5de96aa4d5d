/*
 * Each peer request is one synchronous exchange: a line goes out on stdout, then the thread blocks
 * on stdin for the answer, so the driver has acted by the time the call returns. No window
 * messages are handled during that exchange; the pumping functions do that separately.
 */
#include "pty_peer.h"

#include <cstdio>
#include <string>

#include <windows.h>

namespace trevanqo::win32_test {

namespace {

void request(std::string_view verb, std::string_view argument = {}) {
    std::printf("@%.*s %.*s\n", static_cast<int>(verb.size()), verb.data(), static_cast<int>(argument.size()),
                argument.data());
    // Without the flush the line could stay in the stdio buffer while both sides wait for each
    // other.
    std::fflush(stdout);
    char answer[64];
    if (std::fgets(answer, sizeof answer, stdin) == nullptr || std::string_view(answer).substr(0, 4) != "done") {
        std::printf("FAILED the driver did not answer @%.*s\n", static_cast<int>(verb.size()), verb.data());
        std::fflush(stdout);
        ExitProcess(3);
    }
}

}  // namespace

// Hex keeps the argument on one line: a newline byte travels as "0a".
void peer_write(std::string_view bytes) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += DIGITS[c >> 4];
        hex += DIGITS[c & 15];
    }
    request("write", hex);
}

void peer_hang_up() { request("hangup"); }
void peer_fresh_line() { request("fresh"); }

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout.count());
    while (!done()) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        // Input already seen but still queued also ends the wait. The check above keeps the
        // subtraction from wrapping.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

void pump_for(std::chrono::milliseconds duration) {
    pump_until([] { return false; }, duration);
}

}  // namespace trevanqo::win32_test
