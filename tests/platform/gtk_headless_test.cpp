// Without a display the window view is null, so the receiver runs headless,
// and the process is left as it was: its locale included.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/gtk_window_view.h"
#include "tests/platform/gtk_command_recorder.h"

namespace trevanqo::test {
namespace {

TEST(GtkWithoutADisplay, GivesNoViewAndLeavesTheProcessAlone) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::string locale_before = std::setlocale(LC_ALL, nullptr);

    receiver::WindowState state;
    CommandRecorder recorder(state);
    EXPECT_EQ(platform::create_gtk_window_view(state, recorder), nullptr);
    // Asked again, still headless (GTK starts once per process).
    EXPECT_EQ(platform::create_gtk_window_view(state, recorder), nullptr);

    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), locale_before);
    EXPECT_TRUE(recorder.log.empty());
}

}  // namespace
}  // namespace trevanqo::test
