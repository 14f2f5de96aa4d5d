#include "tools/number_text.h"

#include <charconv>

namespace trevanqo::tools {

void append_shortest(std::string& out, float v) {
    char buffer[32];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

void append_integer(std::string& out, std::int64_t v) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// 64 characters hold any value the tools print (degrees, knots, seconds)
// with the few decimals they ask for; a value too long for them appends
// nothing rather than a truncated number.
void append_fixed(std::string& out, double v, int decimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    if (result.ec == std::errc()) out.append(buffer, result.ptr);
}

}  // namespace trevanqo::tools
