#include "tools/number_text.h"

#include <charconv>
#include <string_view>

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
    if (result.ec != std::errc()) return;
    // A small negative number that rounds to zero is written as 0: "-0.0"
    // is no value a reader expects.
    char* start = buffer;
    if (buffer[0] == '-' && std::string_view(buffer + 1, static_cast<std::size_t>(result.ptr - buffer - 1)).find_first_not_of("0.") == std::string_view::npos) ++start;
    out.append(start, static_cast<std::size_t>(result.ptr - start));
}

}  // namespace trevanqo::tools
