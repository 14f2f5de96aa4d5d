// The texts of the reading display and of the last-sentence box, as
// sources the window state formats when they are read (see TextSource in
// window_state.h). Each holds the value it shows; the receiver owns one
// source for each control and rewrites it with every display.
#pragma once

#include <string>
#include <string_view>

#include "automation/variant.h"
#include "receiver/window_state.h"

namespace trevanqo::receiver {

// A coordinate in the four-decimal form, after a blank for the latitude.
struct FourDecimalText final : TextSource {
    float value = 0;
    bool leading_blank = false;
    void format(std::string& out) const override;
};

// A Single in its text form under the user locale.
struct SingleText final : TextSource {
    float value = 0;
    void format(std::string& out) const override;
};

// A Date in its text form under the user locale. Set it with `set`, which
// refuses a value that is no date (Overflow) when it is written, not when
// it is read.
struct DateText final : TextSource {
    automation::Date value = 0;
    void set(automation::Date d);
    void format(std::string& out) const override;
};

// Received bytes (Latin-1) shown as UTF-8 text.
struct Latin1Text final : TextSource {
    std::string bytes;
    void format(std::string& out) const override;
};

}  // namespace trevanqo::receiver
