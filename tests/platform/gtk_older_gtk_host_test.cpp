// A host process that already runs GTK 3 (or 2) cannot load GTK 4 beside
// it: the window view is then null and the receiver runs headless, even
// with a display. This program stands in for such a host by exporting a
// symbol that only GTK 3 and GTK 2 define; it runs on a virtual display,
// so the display is not what keeps the window away.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gtk_window_view.h"
#include "tests/platform/gtk_command_recorder.h"

extern "C" __attribute__((visibility("default"))) void gtk_container_add(void*, void*) {}

namespace trevanqo::test {
namespace {

TEST(GtkInAGtk3Host, StaysHeadless) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through scripts/with-xvfb";
    receiver::WindowState state;
    CommandRecorder recorder(state);
    EXPECT_EQ(platform::create_gtk_window_view(state, recorder), nullptr);
}

}  // namespace
}  // namespace trevanqo::test
