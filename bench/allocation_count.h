// The heap allocations a benchmark program has made ("allocs/call",
// "allocs/sentence"): allocation_count.cpp replaces the global operator
// new and delete of every program it is linked into, and counts each new.
#pragma once

#include <cstddef>

namespace trevanqo::bench {

extern std::size_t allocations;

}  // namespace trevanqo::bench
