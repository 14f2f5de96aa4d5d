// Where a component host's receiver data comes from: the options that the
// monitor (and any other command that hosts Trevanqo.GPS) shares, read into
// one SourceOptions. A command puts SOURCE_OPTIONS into its own table
// (join_options) and calls read_source_options on what it parsed.
#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "tools/options.h"

namespace trevanqo::tools {

// The replay speeds accepted: slower than a hundredth of real time is no
// replay, and beyond ten thousand times the pacing is all but "at once".
inline constexpr double MIN_REPLAY_SPEED = 0.01;
inline constexpr double MAX_REPLAY_SPEED = 10000.0;

// The longest --max-gap: beyond an hour the pacing takes a step for a join
// of two recordings anyway.
inline constexpr double MAX_REPLAY_GAP_S = 3600.0;

inline constexpr std::array<Option, 9> SOURCE_OPTIONS{{
    {"port", 'p', "N", "the receiver's port number, 1-32767 (TREVANQO_PORT_<N> maps it to a device)"},
    {"device", 'd', "PATH", "the receiver's serial device, e.g. /dev/ttyUSB0"},
    {"settings", 's', "S", "line settings baud,parity,data,stop (default 4800,N,8,1)",
     "4800,N,8,1 9600,N,8,1 19200,N,8,1 38400,N,8,1 57600,N,8,1 115200,N,8,1 4800,E,7,1 4800,O,7,1"},
    {"simulate", 0, "", "the component's own simulated drive, no port needed"},
    {"replay", 'r', "FILE", "replay recorded NMEA (LF or CR LF lines) over a pseudo-terminal; - for stdin"},
    {"speed", 0, "X", "replay X times faster, 0.01-10000 (default 1); silences keep their length"},
    {"max-gap", 0, "S", "replay each silence of over 10 s as S seconds at most"},
    {"any-talker", 0, "", "decode RMC from any talker ($GNRMC, $GLRMC...), not only $GPRMC"},
    {"accept-null-fields", 0, "", "decode RMC with empty speed or course, and unlocked RMC without time and date"},
}};

struct SourceOptions {
    int port = 1;
    bool port_given = false;
    std::string device;    // empty: the port's own device
    std::string settings;  // empty: the component's default
    bool simulate = false;
    std::string replay;  // a file, "-" for standard input; empty: no replay
    double speed = 1.0;
    double max_gap_s = HUGE_VAL;  // --max-gap; none: silences at their real length
    bool any_talker = false;
    bool accept_null_fields = false;

    // None of --port, --device, --simulate and --replay: the bundled sample
    // drive is replayed.
    bool sample_drive() const { return !port_given && device.empty() && !simulate && replay.empty(); }
    // Whether the receiver opens a port (a replay's pseudo-terminal counts).
    bool opens_port() const { return !simulate || port_given || !device.empty() || !replay.empty(); }
};

// Fills `out` from the source options in `args`, checking each value (the
// settings with the serial control's own parser). Returns 0, or 2 after
// reporting the bad argument with bad_argument().
int read_source_options(const Usage& usage, const Arguments& args, SourceOptions& out);

// For a command that hosts the receiver and takes no operands (monitor,
// serve): parses `args`, refuses any operand and reads the source options
// into `source`. Empty when the command must not run, with its exit status
// in `status`.
std::optional<Arguments> parse_source_command(const Usage& usage, std::span<char* const> args, SourceOptions& source,
                                              int& status);

}  // namespace trevanqo::tools
