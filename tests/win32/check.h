// A small check harness for the test programs built for Windows (no test
// framework is cross-built): named cases, checks that report the failing
// expression and line and go on, and a summary line that a Linux driver
// requires, since a program that stops early must not pass.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace trevanqo::win32_test {

struct Case {
    const char* name;
    std::function<void()> run;
};

inline int& failures() {
    static int count = 0;
    return count;
}

inline void fail(const char* file, int line, const std::string& what) {
    ++failures();
    std::printf("FAILED %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stdout);
}

template <typename A, typename B>
void check_equal(const A& actual, const B& expected, const char* text, const char* file, int line) {
    if (actual == expected) return;
    std::ostringstream out;
    out << text << ": got [" << actual << "], expected [" << expected << "]";
    fail(file, line, out.str());
}

// Runs the cases named on the command line (all when none), then prints
// "<n> cases, <f> failures" and returns the exit status.
inline int run_cases(const std::vector<Case>& cases, int argc, char** argv) {
    int ran = 0;
    for (const Case& c : cases) {
        bool chosen = argc < 2;
        for (int i = 1; i < argc; ++i) chosen = chosen || std::string_view(argv[i]) == c.name;
        if (!chosen) continue;
        std::printf("case %s\n", c.name);
        std::fflush(stdout);
        int before = failures();
        auto start = std::chrono::steady_clock::now();
        c.run();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%s %s (%.2f s)\n", failures() == before ? "passed" : "FAILED", c.name, took.count());
        ++ran;
    }
    std::printf("%d cases, %d failures\n", ran, failures());
    std::fflush(stdout);
    return failures() == 0 && ran > 0 ? 0 : 1;
}

}  // namespace trevanqo::win32_test

#define CHECK(condition) \
    ((condition) ? (void)0 : ::trevanqo::win32_test::fail(__FILE__, __LINE__, #condition))
#define CHECK_EQ(actual, expected) \
    ::trevanqo::win32_test::check_equal((actual), (expected), #actual " == " #expected, __FILE__, __LINE__)
