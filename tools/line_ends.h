// Logs saved from a receiver often end their lines with LF alone, while a
// receiver on a serial line sends CR LF, which is what the receiver's
// framing cuts at. The tools read logs, so they hand a line ended by LF
// alone on as if it had ended with CR LF: one CR goes in before that LF,
// and every other byte passes unchanged and in order. A CR LF split
// between two pieces of input counts as CR LF.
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

    // How many lines ended with LF alone so far.
    std::uint64_t lf_only_lines() const { return lf_only_; }

private:
    bool last_was_cr_ = false;  // the last byte of the previous piece
    std::uint64_t lf_only_ = 0;
};

}  // namespace trevanqo::tools
