// Starting GTK for the window leaves the host's C locale as the host set
// it: GTK would otherwise call setlocale(LC_ALL, "") and change how the
// host's own printf and strtod read numbers.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/gtk_window_view.h"
#include "tests/platform/gtk_command_recorder.h"

namespace trevanqo::test {
namespace {

TEST(GtkStartup, LeavesTheHostsLocaleAlone) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through scripts/with-xvfb";
    // A locale in the environment that setlocale(LC_ALL, "") would take.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const std::string before = std::setlocale(LC_ALL, nullptr);

    receiver::WindowState state;
    CommandRecorder recorder(state);
    auto view = platform::create_gtk_window_view(state, recorder);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

}  // namespace
}  // namespace trevanqo::test
