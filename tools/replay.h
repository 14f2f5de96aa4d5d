// A replay of recorded NMEA text over a pseudo-terminal: the slave stands
// in for the receiver's serial device, and the text is written to the
// master paced as a receiver sends it (tools/replay_pacing.h).
//
// The text is read a line at a time as it is written, so memory stays
// constant however long the log; a line ended by LF alone goes out ended
// by CR LF (tools/line_ends.h), the way a receiver sends it, and so does a
// last line without a line end. A pipe, FIFO or terminal is read from the
// main loop only when it is readable, so a writer that pauses never holds
// the loop: each line goes out when it arrives, and signals are heard. A replay ends
// once every line is written and the port has read it all: the slave's
// queue has stayed empty for a moment, long enough for the pseudo-terminal
// to have handed on the last bytes written to the master.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tools/line_ends.h"
#include "tools/replay_pacing.h"

namespace trevanqo::tools {

class Replay {
public:
    // Why it ended: empty when the whole text was replayed, otherwise the
    // reason ("cannot read FILE: ...").
    using Finished = std::function<void(const std::string& failure)>;

    // Replays the file `path`, or standard input for "-". Throws
    // automation::Error when it cannot be opened or is a directory, or
    // when no pseudo-terminal opens.
    static std::unique_ptr<Replay> of_file(const std::string& path, std::string_view settings, double speed,
                                          double max_gap_s = HUGE_VAL);
    // Replays `text`, which outlives the replay (the bundled sample drive).
    static std::unique_ptr<Replay> of_text(std::string_view text, std::string_view settings, double speed,
                                          double max_gap_s = HUGE_VAL);

    ~Replay();
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    // The slave's path, for the port map.
    const std::string& device() const { return device_; }

    // Starts writing on the thread-default GLib main context; `finished`
    // runs once, from the main loop (never inside start, so a loop started
    // after it still hears the end of an empty text).
    void start(Finished finished);

    // Lines written so far, how many of them ended with LF alone, and
    // whether the last one had no line end.
    std::uint64_t lines_written() const { return lines_written_; }
    std::uint64_t lf_only_lines() const { return mender_.lf_only_lines(); }
    std::uint64_t unterminated_lines() const { return mender_.unterminated_lines(); }
    // CRs that stood alone: more of them than lines means a CR-only log.
    std::uint64_t lone_crs() const { return mender_.lone_crs(); }

private:
    Replay(int input, std::string name, std::string_view text, std::string_view settings, double speed,
           double max_gap_s = HUGE_VAL);
    enum class Next { Line, Wait, End };  // End: the end of the text, or a failure

    static int on_timer(void* self);  // also when the input is readable
    void step();
    bool write_pending();  // false while the master takes no more
    bool input_ready();    // whether read() will answer at once
    Next read_next_line();
    void schedule(std::chrono::nanoseconds wait);
    void finish(std::string failure);

    // The input: a descriptor (file, stdin) read in blocks, or a text.
    int input_ = -1;
    std::string name_;
    std::string_view text_;
    std::string block_;
    std::size_t block_at_ = 0;
    bool input_ended_ = false;
    bool waits_for_writer_ = false;  // a pipe, FIFO or terminal
    std::string partial_;            // of the next line, read so far
    std::string failure_;

    int master_ = -1;
    int slave_ = -1;
    std::string device_;
    ReplayPacer pacer_;
    LineEndMender mender_;
    std::string line_;      // the line being written, as it goes out
    std::string scratch_;
    std::size_t line_at_ = 0;  // of line_, written already
    bool have_line_ = false;
    std::chrono::nanoseconds due_{0};  // of line_, from the start
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point quiet_since_;
    bool quiet_ = false;
    std::uint64_t lines_written_ = 0;
    Finished finished_;
    unsigned source_ = 0;
};

}  // namespace trevanqo::tools
