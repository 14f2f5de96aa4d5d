// The monitor window of a real receiver (frmGPS) on a real X server: the
// receiver's platform here is a scripted serial line and a manual timer
// and clock, with the GTK view itself. Every user action is a real X
// event; every check reads the GTK widgets.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "automation/error.h"
#include "platform/gtk_window_view.h"
#include "receiver/frm_gps.h"
#include "tests/platform/gtk_test_support.h"

namespace trevanqo::test {
namespace {

using receiver::Control;
using enum receiver::Control;

// The serial line outside the control, so the test can feed it.
struct ScriptedLine {
    std::int16_t port = 1;
    std::string settings = "9600,N,8,1";
    bool open = false;
    std::string waiting;
    receiver::SerialControl::Handlers handlers;

    // Text queues up even while the port is closed, but OnComm runs only when the port is open and
    // a handler is set. The handler runs inside this call, so a test can check its effect on the
    // labels straight afterwards, with no wait.
    void deliver(std::string_view text) {
        waiting.append(text);
        if (open && handlers.OnComm) handlers.OnComm();
    }
};

// Keeps no state of its own: port, settings, open flag and handlers live in the ScriptedLine,
// where the test reads and changes them. The line must outlive the control.
class ScriptedControl final : public receiver::SerialControl {
public:
    explicit ScriptedControl(ScriptedLine& line) : line_(line) {}
    std::int16_t CommPort() const override { return line_.port; }
    void CommPort(std::int16_t newPort) override { line_.port = newPort; }
    std::string Settings() const override { return line_.settings; }
    void Settings(const std::string& newSettings) override { line_.settings = newSettings; }
    bool PortOpen() const override { return line_.open; }
    void PortOpen(bool open) override { line_.open = open; }
    // Hands over the waiting text and leaves the queue empty, so no character is read twice.
    std::string Input() override { return std::exchange(line_.waiting, {}); }
    void set_handlers(Handlers handlers) override { line_.handlers = std::move(handlers); }

private:
    ScriptedLine& line_;
};

// Stands for a timer that never fires, since start_timer drops the callback it is given. Nothing
// in these tests can depend on a timeout.
struct NoTimer final : receiver::Timer {};

// The same moment on every call, so no result varies with the time of the run.
struct FixedClock final : receiver::Clock {
    automation::Date now_local() const override { return 40000.5; }
};

// The serial line, timer and clock are scripted, while the view is the real GTK one. The line is
// public so that tests can feed it and look at its open flag.
class GtkTestPlatform final : public receiver::PlatformServices {
public:
    ScriptedLine line;

    std::unique_ptr<receiver::SerialControl> create_serial_control() override {
        return std::make_unique<ScriptedControl>(line);
    }
    std::unique_ptr<receiver::Timer> start_timer(int, std::function<void()>) override {
        return std::make_unique<NoTimer>();
    }
    const receiver::Clock& clock() const override { return clock_; }
    std::unique_ptr<receiver::WindowView> create_window_view(const receiver::WindowState& state,
                                                             receiver::WindowCommands& commands) override {
        return platform::create_gtk_window_view(state, commands);
    }

private:
    FixedClock clock_;
};

class ReceiverWindow : public ::testing::Test {
protected:
    // Gets the window on screen before a test body starts. A fatal failure or a skip here keeps
    // the body from running, so tests can use the window pointer without checking it.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run through scripts/with-xvfb";
        // The texts below are the US-style forms, which the C locale gives.
        setenv("LC_ALL", "C", 1);
        receiver->Show_GUI();
        window = find_monitor_window();
        ASSERT_NE(window, nullptr) << "the receiver made no window";
        ASSERT_TRUE(run_until([&] { return on_screen(window); })) << "the window did not map";
    }

    std::string label(Control c) { return gtk_label_get_text(GTK_LABEL(control_widget(window, c))); }
    bool shows(Control c) { return gtk_widget_get_visible(control_widget(window, c)); }
    // Waits until the button has a size, clicks it through xdotool, then waits for both the
    // program's exit and the expected effect. These two can arrive in either order, so neither
    // alone would do. The fatal assertion leaves only this helper; the calling test goes on.
    void click(Control button, const std::function<bool()>& done) {
        ASSERT_TRUE(run_until([&] { return ready_for_input(control_widget(window, button)); }));
        Spawned xdotool(xdotool_click(window, button));
        bool reached = run_until([&] { return xdotool.finished() && done(); });
        EXPECT_TRUE(xdotool.succeeded()) << xdotool.command_line();
        EXPECT_TRUE(reached) << "after " << xdotool.command_line();
    }
    // Takes the texts in the order of the labels array: latitude, longitude, time, heading, lock,
    // speed. A shorter list checks just the first labels, and there may be at most six.
    void expect_value_labels(const std::vector<std::string>& texts) {
        const Control labels[] = {txtLatitude, txtLongitude, txtGMT, txtHeading, text_Locked, text_speed};
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(label(labels[i]), texts[i]) << receiver::layout_of(labels[i]).name;
    }

    // Declared before the receiver, which is created from it. Members are destroyed in reverse
    // order, so the fixture lets go of the receiver while it still holds the line.
    std::shared_ptr<GtkTestPlatform> platform = std::make_shared<GtkTestPlatform>();
    automation::Ref<receiver::frmGPS> receiver = receiver::frmGPS::create(platform);
    GtkWindow* window = nullptr;
};

TEST_F(ReceiverWindow, ShowsTheLoadedDisplayThenADecodedSentence) {
    expect_value_labels({" 0.0000", "0.0000", "1/1/2003", "0", "Yes", "0"});
    EXPECT_EQ(label(label_COM_ID), "COM1:");
    EXPECT_TRUE(shows(Button_Enable));
    EXPECT_FALSE(shows(Button_Disable));

    click(Button_Enable, [&] { return platform->line.open && shows(Button_Disable); });
    EXPECT_FALSE(shows(Button_Enable));

    // Three pieces, as a serial line delivers them.
    std::string sentence = checked_simulator_sentence();
    platform->line.deliver(sentence.substr(0, 20));
    platform->line.deliver(sentence.substr(20));
    platform->line.deliver("\r\n");
    // Checked only after the line end has been delivered, the last of the three pieces.
    expect_value_labels({" 35.7339", "-78.7478", "1/1/2001 12:34:56 PM", "180", "Yes", "12.3"});
    EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(control_widget(window, LastSentence))), sentence);

    click(Button_Disable, [&] { return !platform->line.open && shows(Button_Enable); });
    EXPECT_FALSE(shows(Button_Disable));

    // Disable has already closed the port, so the last check shows only that hiding does not open
    // it again.
    click(Button_HideGUI, [&] { return off_screen(window); });
    EXPECT_FALSE(receiver->window().window_visible());
    EXPECT_FALSE(platform->line.open);
}

TEST_F(ReceiverWindow, CloseRequestHidesTheWindowAndThePortStaysOpen) {
    receiver->Enable();
    ASSERT_TRUE(platform->line.open);

    // The helper program gets the X window id in decimal and asks for the close from outside the
    // process, so the request comes in through the X server and not by a direct GTK call.
    Spawned close(std::vector<std::string>{TREVANQO_WM_DELETE, decimal(x11_window_id(window))});
    EXPECT_TRUE(run_until([&] { return close.finished() && off_screen(window); }));
    EXPECT_TRUE(close.succeeded()) << close.command_line();
    EXPECT_FALSE(receiver->window().window_visible());
    EXPECT_TRUE(platform->line.open);

    // Readings go on behind the hidden window, which shows them when back.
    platform->line.deliver(checked_simulator_sentence() + "\r\n");
    receiver->Show_GUI();
    // The same pointer proves that the window was hidden and shown again, not destroyed and
    // rebuilt.
    ASSERT_EQ(find_monitor_window(), window) << "the window was replaced";
    EXPECT_TRUE(run_until([&] { return on_screen(window); }));
    expect_value_labels({" 35.7339", "-78.7478", "1/1/2001 12:34:56 PM", "180", "Yes", "12.3"});
    EXPECT_TRUE(shows(Button_Disable));
}

// The fixture's reference is dropped, and the window must be gone from GTK's toplevel list at
// once, without running the main loop. The window member dangles from here on, so it must not be
// used.
TEST_F(ReceiverWindow, ReleasingTheReceiverTakesTheWindowAway) {
    receiver = nullptr;
    EXPECT_EQ(find_monitor_window(), nullptr);
}

}  // namespace
}  // namespace trevanqo::test
