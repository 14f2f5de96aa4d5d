// A scope in which a test sets the locale variables of the environment.
//
// It clears LC_ALL, LC_NUMERIC, LC_TIME and LANG on entry, so that the
// machine's own settings do not leak into a test, and puts them and the
// cached user locale back on exit.
#pragma once

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "automation/locale_facts.h"

namespace trevanqo::automation::testing {

class LocaleEnvironment {
public:
    static constexpr std::array<const char*, 4> VARIABLES = {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"};

    LocaleEnvironment() {
        for (std::size_t i = 0; i < VARIABLES.size(); ++i) {
            if (const char* v = std::getenv(VARIABLES[i])) saved_[i] = v;
            ::unsetenv(VARIABLES[i]);
        }
        automation::refresh_user_locale();
    }
    ~LocaleEnvironment() {
        for (std::size_t i = 0; i < VARIABLES.size(); ++i) {
            if (saved_[i]) ::setenv(VARIABLES[i], saved_[i]->c_str(), 1);
            else ::unsetenv(VARIABLES[i]);
        }
        automation::refresh_user_locale();
    }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

    // Sets (or, for null, unsets) one variable; the cached locale is not
    // refreshed, so a test can see that it is kept until asked.
    static void set(const char* variable, const char* value) {
        if (value) ::setenv(variable, value, 1);
        else ::unsetenv(variable);
    }

private:
    std::array<std::optional<std::string>, 4> saved_;
};

// The German locale the install script generates for these tests.
inline constexpr const char* GERMAN = "de_DE.UTF-8";

inline bool german_installed() {
    locale_t l = newlocale(LC_ALL_MASK, GERMAN, static_cast<locale_t>(0));
    if (!l) return false;
    freelocale(l);
    return true;
}

#define SKIP_WITHOUT_GERMAN()                                                              \
    do {                                                                                   \
        if (!::trevanqo::automation::testing::german_installed())                          \
            GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/install-deps makes it)"; \
    } while (0)

}  // namespace trevanqo::automation::testing
