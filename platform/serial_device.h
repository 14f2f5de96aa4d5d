// Opening, configuring and releasing one serial device, exclusively.
//
// A port is opened O_RDWR | O_NOCTTY | O_NONBLOCK, checked to be a
// terminal, locked with flock(LOCK_EX | LOCK_NB) and marked TIOCEXCL, and
// put into raw mode with the line settings; input waiting from before the
// open is discarded. The lock stops a second open
// from any process, root included (root passes TIOCEXCL); TIOCEXCL stops
// programs that do not take the lock. Every failure throws the Error of
// serial_errors.h with the system's reason and the device path, and
// leaves nothing open. The device's own settings from before the open
// are handed back, so that the close can restore them: a terminal (a
// console, /dev/tty) must not stay raw after the program ends.
#pragma once

#include <termios.h>

#include <string>

#include "platform/line_settings.h"
#include "platform/serial_descriptor.h"

namespace trevanqo::platform {

Descriptor open_exclusive(PosixSeam& seam, const std::string& device, const LineSettings& settings,
                          termios* original = nullptr);

// Applies `settings` to an open device; on failure the device keeps its
// previous settings.
void configure(PosixSeam& seam, int fd, const std::string& device, const LineSettings& settings);

// Restores `original` when given, clears TIOCEXCL and closes. The flag
// outlives the close on a pseudo-terminal, and left set it would keep a
// non-root user from ever opening the device again.
void release_exclusive(PosixSeam& seam, Descriptor& fd, const termios* original = nullptr);

}  // namespace trevanqo::platform
