// Pacing a replay of recorded NMEA text, so that it reaches the port as a
// receiver would send it.
//
// The RMC sentences set the pace: each one goes out as long after the one
// before it as their time stamps are apart. The lines that follow an RMC
// (the rest of that second's sentences) go out right after it, one after
// the other at the line rate, as a receiver sends its burst at the start of
// each second and then stays quiet until the next. A file without RMC time
// stamps goes out entirely at the line rate.
//
// --speed divides every delay, except a step of more than 10 s between two
// RMC time stamps: that is a silence of the receiver, and is replayed at
// its real length, since the no-data watchdog measures the local clock.
// --max-gap caps such a silence, for a log whose silences would otherwise
// keep a fast replay waiting for hours; a cap under a minute replays the
// silence without the watchdog's NoData.
//
// Only a readable time stamp sets the pace: an RMC line (any talker) with
// hhmmss[.ss] in range and a checksum that is right or absent. Any other
// RMC line follows at the line rate like any other line. Time stamps count
// from midnight, so 235959 to 000000 is one second. A step back in time,
// or forward by more than an hour, is no silence but a join of two
// recordings: it is paced as one second.
//
// Lines that begin with "#" and hold no "$" are the file's own comments
// (the samples' headers), not receiver output: they take no time, and the
// receiver's framing drops them.
#pragma once

#include <chrono>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace trevanqo::tools {

struct PacingOptions {
    double bytes_per_second = 480.0;  // the line rate, see line_rate_bytes_per_second
    double speed = 1.0;               // --speed; a value that is not positive and finite counts as 1
    double max_gap_s = HUGE_VAL;      // --max-gap: the longest silence replayed; a negative or NaN value counts as none
};

// The bytes a second that line settings "baud,parity,data,stop" carry: each
// character takes a start bit, the data bits, a parity bit unless parity
// is N, and the stop bits ("4800,N,8,1" carries 480). Empty when the
// settings cannot be read.
std::optional<double> line_rate_bytes_per_second(std::string_view settings);

// `bytes` cut after every LF; a last piece without LF is a line too. The
// lines together are exactly `bytes`.
std::vector<std::string_view> split_lines(std::string_view bytes);

// The time stamp of an RMC line that may set the pace, in seconds since
// midnight (fractions kept); empty for any other line.
std::optional<double> rmc_time_of_day(std::string_view line);

// The pacing one line at a time, so that a replay needs no more of its
// input than the line it writes next.
class ReplayPacer {
public:
    explicit ReplayPacer(const PacingOptions& options);

    // The delay between writing the line before (or the start of the
    // replay) and writing `line`, as it is written (its line end
    // included).
    std::chrono::nanoseconds next(std::string_view line);

private:
    double speed_;
    double max_gap_s_;
    double bytes_per_second_;
    // Replay times in seconds from the start: when the line before was
    // written, and when it has left the wire.
    double previous_write_ = 0.0;
    double wire_free_ = 0.0;
    // The pace-setting time stamp seen last, and when it was written; a
    // plain pair rather than an optional, whose empty payload GCC 12 takes
    // for an uninitialised read once the pacer is inlined.
    bool stamped_ = false;
    double last_stamp_ = 0.0;
    double last_stamp_written_ = 0.0;
};

// For each line, the delay between writing the line before it (or the
// start of the replay) and writing it.
std::vector<std::chrono::nanoseconds> replay_delays(std::span<const std::string_view> lines,
                                                    const PacingOptions& options);

}  // namespace trevanqo::tools
