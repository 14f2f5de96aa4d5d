// How a fuzz target reports a broken invariant: a line naming the target
// and what broke, then abort, which libFuzzer records as a crash together
// with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace trevanqo::fuzzing {

// The target's name for those lines; each target defines it.
extern const char* const target_name;

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "%s invariant broken: %s\n", target_name, what);
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

}  // namespace trevanqo::fuzzing
