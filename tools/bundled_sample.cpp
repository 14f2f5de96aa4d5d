/*
 * Gives the linked-in sample as a view of static data, its length taken from the size symbol, so
 * zero bytes do not end it.
 */
#include "tools/bundled_sample.h"

#include <cstddef>

// Defined in the generated bundled_sample_data.cpp.
extern const unsigned char trevanqo_bundled_sample[];
extern const std::size_t trevanqo_bundled_sample_size;

namespace trevanqo::tools {

std::string_view bundled_sample_drive() {
    return {reinterpret_cast<const char*>(trevanqo_bundled_sample), trevanqo_bundled_sample_size};
}

}  // namespace trevanqo::tools
