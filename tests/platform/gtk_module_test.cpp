// The window comes from libtrevanqo_gtk.so, loaded when a receiver first
// shows it: before that the process has no GTK, though the view exists;
// with the module the platform makes a real window; without it
// (TREVANQO_GTK_MODULE naming a missing file) the platform says what is
// missing, once, and the receiver goes on headless. Each case is a ctest entry of its own, since the module
// loads once per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/linux_platform.h"
#include "tests/platform/gtk_command_recorder.h"

namespace trevanqo::test {
namespace {

bool gtk_mapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libgtk-4.so") != std::string::npos;
}

TEST(GtkModule, LoadsWhenTheFirstWindowIsNeeded) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under scripts/with-xvfb";
    EXPECT_FALSE(gtk_mapped()) << "the platform links no GTK";
    platform::LinuxPlatform platform;
    receiver::WindowState state;
    CommandRecorder recorder(state);
    auto view = platform.create_window_view(state, recorder);
    ASSERT_NE(view, nullptr);
    state.set_observer(view.get());
    state.set_text(receiver::Control::LastSentence, "$GPRMC,1");
    EXPECT_FALSE(gtk_mapped()) << "a window not shown loads nothing";
    state.set_window_visible(true);
    EXPECT_TRUE(gtk_mapped());
    state.set_window_visible(false);
    state.set_observer(nullptr);
}

TEST(GtkModule, MissingSaysWhatIsMissingAndGoesOnHeadless) {
    const char* named = std::getenv("TREVANQO_GTK_MODULE");
    ASSERT_NE(named, nullptr) << "runs with TREVANQO_GTK_MODULE naming a missing file";
    platform::LinuxPlatform platform;
    receiver::WindowState state;
    CommandRecorder recorder(state);
    ::testing::internal::CaptureStderr();
    auto view = platform.create_window_view(state, recorder);
    auto again = platform.create_window_view(state, recorder);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing is loaded before a window is shown";
    ::testing::internal::CaptureStderr();
    for (auto* shown : {view.get(), again.get()}) {
        state.set_observer(shown);
        state.set_window_visible(true);
        state.set_text(receiver::Control::LastSentence, "$GPRMC,1");  // goes nowhere, harmlessly
        state.set_window_visible(false);
    }
    state.set_observer(nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no monitor window: the GTK 4 module libtrevanqo_gtk.so is not installed"), std::string::npos)
        << err;
    EXPECT_NE(err.find(named), std::string::npos) << "names where it looked: " << err;
    EXPECT_NE(err.find("Install the package trevanqo-gtk"), std::string::npos) << err;
    EXPECT_EQ(err.find("no monitor window", err.find("no monitor window") + 1), std::string::npos)
        << "said once: " << err;
    EXPECT_FALSE(gtk_mapped());
}

}  // namespace
}  // namespace trevanqo::test
