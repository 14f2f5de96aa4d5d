// The window comes from libtrevanqo_gtk.so, loaded when a receiver first
// needs one: before that the process has no GTK; with the module the
// platform makes a real window; without it (TREVANQO_GTK_MODULE naming a
// missing file) the platform says what is missing and the receiver goes
// on headless. Each case is a ctest entry of its own, since the module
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
    EXPECT_NE(view, nullptr);
    EXPECT_TRUE(gtk_mapped());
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
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(again, nullptr);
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
