/*
 * Translates caption markers in one pass over the bytes, looking at most one character ahead.
 */
#include "platform/gtk_mnemonic.h"

namespace trevanqo::platform::detail {

std::string gtk_mnemonic_label(std::string_view caption) {
    std::string label;
    label.reserve(caption.size() + 1);
    for (std::size_t i = 0; i < caption.size(); ++i) {
        char c = caption[i];
        if (c == '&') {
            // Skipping the second "&" keeps it from being read as a marker: "R&&D &Log" becomes
            // "R&D _Log".
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                label += '&';
                ++i;
            } else if (i + 1 < caption.size()) {
                label += '_';
            }
        } else if (c == '_') {
            label += "__";
        } else {
            label += c;
        }
    }
    return label;
}

}  // namespace trevanqo::platform::detail
