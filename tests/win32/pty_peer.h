// The Linux side of a test under Wine, reached through the test program's
// standard streams: the driver (wine-pty-run) holds a pseudo-terminal
// whose slave is the Wine prefix's COM3, and does what the program asks.
// Each request is one line "@<verb> [argument]" on stdout; the driver
// answers "done" on stdin once it is done.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

namespace trevanqo::win32_test {

// Writes bytes into the pseudo-terminal's master: the GPS sends them.
void peer_write(std::string_view bytes);
// Closes the master: the device goes away.
void peer_hang_up();
// A new pseudo-terminal as COM3, after a hang-up.
void peer_fresh_line();

// Runs this thread's message loop until `done` holds or the time is up;
// whether `done` held.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
// Runs the message loop for `duration`.
void pump_for(std::chrono::milliseconds duration);

}  // namespace trevanqo::win32_test
