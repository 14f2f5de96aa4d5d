// The receiver's mode (a 32-bit enumeration; the receiver stores it in 16
// bits). Only GPS_MODE_SIMULATOR selects the simulator; every other value
// behaves as normal mode.
#pragma once

#include "../automation/requires_cxx20.h"

#include <cstdint>

namespace trevanqo {

enum GPS_MODE : std::int32_t {
    GPS_MODE_NORMAL = 0,
    GPS_MODE_SIMULATOR = 1,
};

}  // namespace trevanqo
