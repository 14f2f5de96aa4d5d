// Logs saved from a receiver often end their lines with LF alone, while a
// receiver on a serial line sends CR LF, which is what the receiver's
// framing cuts at. The tools read logs, so they hand a line ended by LF
// alone on as if it had ended with CR LF: one CR goes in before that LF,
// and every other byte passes unchanged and in order. A CR LF split
// between two pieces of input counts as CR LF.
//
// The end of a log is the end of its last line: a last line without a line
// end is handed on ended by CR LF at the end of the input (end_of_input),
// and counted. (A live serial line keeps the receiver's own framing: its
// last line has not ended yet.) A CR alone stays a CR, since the
// receiver's framing keeps it inside the line; it is counted, so that a
// tool can name the cause when a log of CR-only lines frames nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trevanqo::tools {

class LineEndMender {
public:
    // `piece` with a CR before each LF that ends a line without one. When
    // nothing needs mending that is `piece` itself; otherwise the text is
    // built in `scratch`, which the result then views.
    std::string_view mend(std::string_view piece, std::string& scratch);

    // What ends the input's last line when it has no line end of its own:
    // CR LF, or LF after a last CR; empty when the input ended with LF or
    // was empty.
    std::string_view end_of_input();

    // How many lines ended with LF alone so far.
    std::uint64_t lf_only_lines() const { return lf_only_; }
    // 1 when the last line had no line end (once end_of_input was called).
    std::uint64_t unterminated_lines() const { return unterminated_; }
    // How many CRs stood alone, followed by something other than LF.
    std::uint64_t lone_crs() const { return lone_crs_; }

private:
    bool last_was_cr_ = false;  // the last byte of the previous piece
    bool last_was_lf_ = true;   // the last byte of the previous piece, or nothing yet
    std::uint64_t lf_only_ = 0;
    std::uint64_t unterminated_ = 0;
    std::uint64_t lone_crs_ = 0;
};

}  // namespace trevanqo::tools
