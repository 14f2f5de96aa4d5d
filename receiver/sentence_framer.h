// Sentence framing: serial text in chunks of any size in, sentences out.
//
// Policy. A line ends at CR LF, exactly those two characters in that
// order; a CR or an LF on its own stays inside the line. Every complete
// line is handed on, in order. A line's sentence runs from its first "$"
// to the end of the line; whatever stands before that "$" is noise and is
// dropped, and a line without "$" is dropped whole. A line longer than
// MAX_LINE characters (its CR LF not counted) is dropped whole, however it
// arrives: as soon as the line still arriving passes the bound, its text
// is thrown away and further text is discarded as it comes, up to and
// including the next CR LF; framing resumes right after it. So memory
// stays flat whatever the line sends, receivers that end lines with LF
// alone included. Characters are bytes (the Latin-1 reading of the line),
// so NUL and bytes above 0x7F pass through unchanged. The framer looks at
// no checksum (see nmea_checksum.h) and keeps text that is not yet a
// complete line for the next chunk, however long it waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanqo::receiver {

class SentenceFramer {
public:
    static constexpr std::size_t MAX_LINE = 4096;

    // Adds received text after what is buffered.
    void append(std::string_view chunk) {
        append_with([chunk](std::string& buffer) { buffer.append(chunk); });
    }
    // The same, for a source that writes its text straight into the
    // buffer: `fill(buffer)` appends to the std::string it is given.
    template <class Fill>
    void append_with(Fill&& fill) {
        compact();
        const std::size_t from = buffer_.size();
        fill(buffer_);
        take_appended(from);
    }

    // Takes out the next complete line and returns its sentence, skipping
    // lines without "$" and lines over the bound. Empty when no complete
    // line is buffered. The view stays valid until the next append().
    std::optional<std::string_view> next_sentence();

    // Buffered text: complete lines not yet taken and the line arriving.
    std::size_t buffered() const { return buffer_.size() - head_; }
    bool discarding() const { return discarding_; }

    // Lines dropped so far, for diagnostics.
    std::uint64_t lines_without_dollar() const { return lines_without_dollar_; }
    std::uint64_t overlong_lines() const { return overlong_lines_; }
    // The 1-based number of the line whose sentence next_sentence() gave
    // last, counting every line cut so far, dropped ones included (so it is
    // the line number of a file fed through); 0 before the first.
    std::uint64_t line_number() const { return line_number_; }

private:
    void compact();
    void take_appended(std::size_t from);
    void discard_until_line_end(std::string_view& chunk);
    void bound_arriving_line(std::size_t appended_from);

    void count_dropped_lines_before(std::uint64_t position);

    std::string buffer_;
    std::uint64_t erased_ = 0;    // text erased from the front of buffer_ so far
    std::size_t head_ = 0;        // start of the text not yet taken out
    std::size_t line_start_ = 0;  // start of the line still arriving
    bool discarding_ = false;     // inside an overlong line
    bool discarded_cr_ = false;   // the last discarded character was a CR
    std::uint64_t lines_without_dollar_ = 0;
    std::uint64_t overlong_lines_ = 0;
    // Lines counted so far, and where (counted from the first text
    // appended) overlong lines cut while arriving stood, not yet counted:
    // they come after the complete lines still buffered.
    std::uint64_t lines_ = 0;
    std::uint64_t line_number_ = 0;
    std::vector<std::uint64_t> cut_lines_at_;
    std::size_t cut_lines_counted_ = 0;
};

}  // namespace trevanqo::receiver
