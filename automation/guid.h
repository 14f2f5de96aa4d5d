// Globally unique identifiers of libraries, classes and interfaces.
#pragma once

#include "requires_cxx20.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "export.h"

namespace trevanqo::automation {

struct TREVANQO_API Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend bool operator==(const Guid&, const Guid&) = default;

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
    std::string to_string() const;
    // Accepts the braced or bare form, either case.
    static std::optional<Guid> parse(std::string_view text);
};

}  // namespace trevanqo::automation
