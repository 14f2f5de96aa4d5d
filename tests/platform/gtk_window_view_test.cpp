// The GTK 4 monitor window on a real X server (Xvfb, through
// scripts/with-xvfb): it mirrors the window state, sits at the layout's
// places, and turns real X input (xdotool) and a window manager's close
// request into the window commands.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk_mnemonic.h"
#include "platform/gtk_window_view.h"
#include "tests/platform/gtk_command_recorder.h"
#include "tests/platform/gtk_test_support.h"

namespace trevanqo::test {
namespace {

using receiver::Control;
using receiver::ControlKind;
using receiver::WindowState;
using enum receiver::Control;

// The layout table is in twips and widget bounds are in pixels. The integer division drops any
// remainder, so every expected place is a whole pixel.
int pixels(int twips) { return twips / receiver::TWIPS_PER_PIXEL; }

// The recorder puts this name into its log lines, so expected entries such as "click " plus the
// name are built from it.
std::string name_of(Control c) { return std::string(receiver::layout_of(c).name); }

// What the widget of `c` shows as its caption or text.
std::string shown_text(GtkWidget* widget, Control c) {
    switch (receiver::layout_of(c).kind) {
    case ControlKind::Frame:
        // The widget found for a frame control is a wrapper; the GtkFrame that carries the caption
        // is its first child.
        return gtk_frame_get_label(GTK_FRAME(gtk_widget_get_first_child(widget)));
    case ControlKind::Label:
        return gtk_label_get_text(GTK_LABEL(widget));
    case ControlKind::TextBox:
        return gtk_editable_get_text(GTK_EDITABLE(widget));
    case ControlKind::Button:
        return gtk_button_get_label(GTK_BUTTON(widget));
    }
    // Reached only by a kind without a case above. The empty text then fails the comparison,
    // because the tests expect a non-empty text for every control.
    return {};
}

// Fixture that gives each test a fresh state, recorder and view. Writes to `state` reach the
// widgets through the view, which is the state's observer; user input comes back from the view as
// lines in `recorder.log`. A test therefore writes the state and looks at the widgets, or sends X
// input and looks at the log.
class MonitorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp and the test body does not run, but TearDown still does,
        // with `view` and `window` null.
        if (g_getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run through scripts/with-xvfb";
        view = platform::create_gtk_window_view(state, recorder);
        ASSERT_NE(view, nullptr) << "GTK did not start on " << g_getenv("DISPLAY");
        state.set_observer(view.get());
        // The lookup goes by title, so a window left over from an earlier test could be found in
        // place of this one; TearDown has to destroy the view each time.
        window = find_monitor_window();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // Detach before the reset: the state was given a plain pointer, which would dangle once
        // the view is gone.
        state.set_observer(nullptr);
        view.reset();
    }

    // A missing widget is recorded as a failure and returned as null, since a function with a
    // return value cannot use ASSERT. A caller that cannot go on with null must check for itself.
    GtkWidget* widget(Control c) {
        GtkWidget* found = control_widget(window, c);
        EXPECT_NE(found, nullptr) << name_of(c);
        return found;
    }
    void show() {
        // Serves for the first showing and for bringing a hidden window back. The ASSERT below
        // leaves this helper but not the calling test.
        state.set_window_visible(true);
        ASSERT_TRUE(run_until([&] { return on_screen(window); })) << "the window did not map";
    }
    // Runs `argv` beside the main loop until it has ended and `done` holds.
    void run(std::vector<std::string> argv, const std::function<bool()>& done) {
        Spawned program(std::move(argv));
        // Both conditions are needed: the program can end before GTK has handled the events it
        // caused. `done` is not evaluated until the program has finished.
        bool reached = run_until([&] { return program.finished() && done(); });
        // Checked apart from `reached`, so a program that failed to run can be told from input
        // that had no effect.
        EXPECT_TRUE(program.succeeded()) << program.command_line();
        EXPECT_TRUE(reached) << "after " << program.command_line();
    }
    bool focus_in(Control c) {
        GtkWidget* focus = gtk_window_get_focus(window);
        GtkWidget* control = control_widget(window, c);
        // A GTK 4 entry hands the focus to a text widget inside it, so for the text box the focus
        // widget is a descendant of the control and not the control itself.
        return focus != nullptr && (focus == control || gtk_widget_is_ancestor(focus, control));
    }

    // The order of these members matters: the recorder is built on `state`, and `view`, created
    // from both, is declared after them so that it is destroyed first. `window` is not owned here;
    // it goes away with the view.
    WindowState state;
    CommandRecorder recorder{state};
    std::unique_ptr<receiver::WindowView> view;
    GtkWindow* window = nullptr;
};

// Runs without show(): the widgets already exist and can be queried while the window is hidden.
TEST_F(MonitorWindow, StartsHiddenWithTheDesignedCaptions) {
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));
    EXPECT_STREQ(gtk_window_get_title(window), "GPS Monitor");

    struct Row {
        int line;
        Control control;
        std::string text;
        bool visible;
    };
    // Button captions are expected in GTK's form, with an underscore before the access key.
    // Neither port button is visible until the state says so.
    const Row rows[] = {
        {__LINE__, Position, "Current Reading", true},
        {__LINE__, lblLat, "Latitude:", true},
        {__LINE__, txtLatitude, "Unknown", true},
        {__LINE__, label_locked, "Locked:", true},
        {__LINE__, text_Locked, "Unknown", true},
        {__LINE__, framePort, "Serial Port", true},
        {__LINE__, label_COM_ID, "COMID:", true},
        {__LINE__, Button_Enable, "_Enable", false},
        {__LINE__, Button_Disable, "_Disable", false},
        {__LINE__, Label_last_message, "Last Message:", true},
        {__LINE__, LastSentence, "No Data", true},
        {__LINE__, Button_HideGUI, "_Hide This Window", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "row at line " << row.line);
        GtkWidget* control = widget(row.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(shown_text(control, row.control), row.text);
        // This reads the widget's own flag, not whether its parents are visible, which is why
        // controls can report true inside a hidden window.
        EXPECT_EQ(gtk_widget_get_visible(control), row.visible);
    }
    // Without this property GTK would draw the underscore as text and the access key would not
    // work.
    for (Control button : {Button_Enable, Button_Disable, Button_HideGUI})
        EXPECT_TRUE(gtk_button_get_use_underline(GTK_BUTTON(widget(button)))) << name_of(button);
}

TEST_F(MonitorWindow, MirrorsEveryTextAndVisibilityOfTheState) {
    // The reading display of the simulator sentence first.
    const std::pair<Control, std::string> simulator[] = {
        {txtLatitude, " 35.7339"}, {txtLongitude, "-78.7478"}, {txtGMT, "1/1/2001 12:34:56 PM"},
        {txtHeading, "180"},       {text_Locked, "Yes"},       {text_speed, "12.3"},
    };
    // All six are written before the first is read, so a text that landed on another control's
    // widget shows up as a mismatch.
    for (const auto& [control, text] : simulator) state.set_text(control, text);
    for (const auto& [control, text] : simulator)
        EXPECT_EQ(gtk_label_get_text(GTK_LABEL(widget(control))), text) << name_of(control);

    // Then every control with a text of its own, so a view that mixed two
    // controls up would show.
    for (const receiver::ControlLayout& layout : receiver::window_layout())
        state.set_text(layout.id, '&' + std::string(layout.name) + " text");
    for (const receiver::ControlLayout& layout : receiver::window_layout()) {
        std::string expected = '&' + std::string(layout.name) + " text";
        // Buttons take the text as a caption with an access key, the other kinds show it
        // unchanged. For the name Button_Enable, "&Button_Enable text" becomes "_Button__Enable
        // text": the mark turns into an underscore and the name's own underscore is doubled.
        if (layout.kind == ControlKind::Button) expected = platform::detail::gtk_mnemonic_label(expected);
        EXPECT_EQ(shown_text(widget(layout.id), layout.id), expected) << layout.name;
    }

    // Going true, false, true exercises both changes for every control, whatever it started as.
    // Both port buttons are visible together in the true rounds: the view follows the state and
    // does not choose between them.
    for (bool visible : {true, false, true}) {
        for (const receiver::ControlLayout& layout : receiver::window_layout())
            state.set_visible(layout.id, visible);
        for (const receiver::ControlLayout& layout : receiver::window_layout())
            EXPECT_EQ(gtk_widget_get_visible(widget(layout.id)), visible) << layout.name;
    }

    // The port buttons share one rectangle: exactly one shows.
    state.set_visible(Button_Enable, false);
    state.set_visible(Button_Disable, true);
    EXPECT_FALSE(gtk_widget_get_visible(widget(Button_Enable)));
    EXPECT_TRUE(gtk_widget_get_visible(widget(Button_Disable)));

    show();
    state.set_window_visible(false);
    // The unmapping is confirmed by the X server, so it has to be waited for. The show() at the
    // end proves that hiding left a window that can be mapped again.
    EXPECT_TRUE(run_until([&] { return off_screen(window); })) << "the window did not unmap";
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));
    show();
}

TEST_F(MonitorWindow, PlacesEveryControlAtItsLayoutRectangle) {
    // GTK gives a hidden widget no place in the layout, so both port buttons must be visible for
    // their bounds to be checked, although they overlap.
    state.set_visible(Button_Enable, true);
    state.set_visible(Button_Disable, true);
    show();
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    EXPECT_EQ(gdk_surface_get_width(surface), 771);
    EXPECT_EQ(gdk_surface_get_height(surface), 141);
    EXPECT_FALSE(gtk_window_get_resizable(window));

    // Bounds are measured from the window's child, whose top left corner is the origin of the
    // layout table.
    GtkWidget* client = gtk_window_get_child(window);
    for (const receiver::ControlLayout& layout : receiver::window_layout()) {
        int left = layout.left, top = layout.top;
        // A control inside a container has its position relative to that container, so the
        // container's offset is added. The sum is made in twips and converted once, which avoids
        // dropping a remainder twice.
        if (!layout.in_window) {
            left += receiver::layout_of(layout.container).left;
            top += receiver::layout_of(layout.container).top;
        }
        graphene_rect_t bounds;
        // On failure `bounds` would hold nothing usable, hence the ASSERT.
        ASSERT_TRUE(gtk_widget_compute_bounds(widget(layout.id), client, &bounds)) << layout.name;
        EXPECT_EQ(bounds.origin.x, pixels(left)) << layout.name;
        EXPECT_EQ(bounds.origin.y, pixels(top)) << layout.name;
        // A value wider than its box in the fallback font widens the label
        // to the right instead of being cut; every other control keeps its
        // box exactly.
        if (layout.value_font && layout.kind == ControlKind::Label)
            EXPECT_GE(bounds.size.width, pixels(layout.width)) << layout.name;
        else
            EXPECT_EQ(bounds.size.width, pixels(layout.width)) << layout.name;
        EXPECT_EQ(bounds.size.height, pixels(layout.height)) << layout.name;
        if (layout.kind == ControlKind::Label) {
            float xalign = gtk_label_get_xalign(GTK_LABEL(widget(layout.id)));
            EXPECT_EQ(xalign, layout.right_aligned ? 1.0f : 0.0f) << layout.name;
        }
    }
}

TEST_F(MonitorWindow, ValueLabelsUseTheBoldValueFont) {
    show();
    for (const receiver::ControlLayout& layout : receiver::window_layout()) {
        if (layout.kind != ControlKind::Label) continue;
        const PangoFontDescription* font =
            pango_context_get_font_description(gtk_widget_get_pango_context(widget(layout.id)));
        std::string family = pango_font_description_get_family(font);
        // A prefix test: the family string may go on with fallback fonts after the first name.
        EXPECT_EQ(family.rfind("MS Sans Serif", 0), 0u) << layout.name << ": " << family;
        EXPECT_EQ(pango_font_description_get_weight(font),
                  layout.value_font ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL)
            << layout.name;
        // GTK hands Pango the size in CSS pixels, 96 to the inch.
        double points = layout.value_font ? 9.75 : 8;
        // For 8 points this is 8 * 96 / 72 = 10.67 pixels, times 1024 Pango units = 10922.67; for
        // 9.75 points it is 13 pixels, or 13312. The tolerance of 1 takes up the rounding to an
        // integer.
        EXPECT_NEAR(pango_font_description_get_size(font), points * 96 / 72 * PANGO_SCALE, 1) << layout.name;
    }
}

// The icon reaches the X server as _NET_WM_ICON, so a panel or window
// manager can show it: our 32x32 drawing, recognised by its red beacon.
TEST_F(MonitorWindow, CarriesItsOwnIcon) {
    EXPECT_STREQ(gtk_window_get_icon_name(window), "trevanqo");
    // The window only names its icon; the theme must also be able to find a picture under that
    // name.
    EXPECT_TRUE(gtk_icon_theme_has_icon(gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(window))),
                                        "trevanqo"));
    show();

    std::vector<IconImage> icons = x11_window_icons(window);
    // The property may hold several sizes. This flag keeps the test from passing when the loop
    // skipped every image.
    bool found_32 = false;
    for (const IconImage& icon : icons) {
        if (icon.width != 32 || icon.height != 32) continue;
        found_32 = true;
        // Row 1, column 15 of a row-by-row image 32 pixels wide is index 47. The expected value is
        // opaque red; the shift on the next line leaves just the alpha byte.
        EXPECT_EQ(icon.argb[1 * 32 + 15], 0xFFFF0000u) << "the beacon's pixel";
        EXPECT_EQ(icon.argb[0] >> 24, 0u) << "the transparent corner";
    }
    EXPECT_TRUE(found_32);
}

TEST_F(MonitorWindow, RealClicksAndAccessKeysReachTheCommands) {
    struct Row {
        int line;
        Control button;
        bool port_open;  // which port button the state shows
        std::vector<std::string> keys;  // empty: click with the pointer
    };
    const Row rows[] = {
        {__LINE__, Button_Enable, false, {}},
        {__LINE__, Button_Disable, true, {}},
        {__LINE__, Button_HideGUI, false, {}},
        {__LINE__, Button_Enable, false, {"alt+e"}},
        {__LINE__, Button_Disable, true, {"alt+d"}},
        {__LINE__, Button_HideGUI, true, {"alt+h"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "row at line " << row.line);
        // The port buttons share a rectangle, so just the one under test may be visible, or the
        // click could land on the other.
        state.set_visible(Button_Enable, !row.port_open);
        state.set_visible(Button_Disable, row.port_open);
        show();
        // show() waits for the window alone; a button that has just become visible still needs a
        // layout pass before a click at its place can hit it.
        ASSERT_TRUE(run_until([&] { return ready_for_input(widget(row.button)); }));
        recorder.log.clear();
        run(row.keys.empty() ? xdotool_click(window, row.button) : xdotool_keys(window, row.keys),
            [&] { return !recorder.log.empty(); });
        // Comparing the whole log also catches an extra command beside the expected click.
        EXPECT_EQ(recorder.log, std::vector<std::string>{"click " + name_of(row.button)});
        if (row.button == Button_HideGUI) {
            // Waiting for the unmap also means that the next row's show() cannot mistake the old
            // mapping for a new one.
            EXPECT_TRUE(run_until([&] { return off_screen(window); })) << "the window did not hide";
        }
    }
}

TEST_F(MonitorWindow, CloseRequestIsRefusedAndReported) {
    show();
    GtkWindow* alive = window;
    // GLib sets `alive` to null when the window is destroyed, something the plain `window` pointer
    // could not reveal.
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&alive));

    run({TREVANQO_WM_DELETE, decimal(x11_window_id(window))},
        [&] { return !recorder.log.empty(); });
    EXPECT_EQ(recorder.log, std::vector<std::string>{"close_request"});
    // Hidden by the commands (as the receiver does), never destroyed.
    EXPECT_TRUE(run_until([&] { return off_screen(window); }));
    ASSERT_EQ(alive, window) << "the window was destroyed";
    EXPECT_EQ(find_monitor_window(), window);
    show();

    // `alive` is a local, and the window is destroyed later, in TearDown; a registration left
    // behind would then write to a dead stack slot. If the ASSERT above returns early, the window
    // is already gone and the registration is used up.
    g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&alive));
}

TEST_F(MonitorWindow, ReportsTheUsersTypingButNotTheStatesWrites) {
    show();
    state.set_text(LastSentence, "$GPRMC,123456,A");
    // The message is evaluated only on failure, when the log has a first entry.
    EXPECT_TRUE(recorder.log.empty()) << recorder.log.front();

    std::vector<std::string> argv = xdotool_click(window, LastSentence);
    // Appended to the same xdotool command, so the click comes before the keys. Ctrl+A selects the
    // sentence the state wrote, and the typing replaces it.
    argv.insert(argv.end(), {"key", "ctrl+a", "type", "--delay", "20", "abc 12"});
    const std::string typed = "text_edited LastSentence abc 12";
    // Each edit reports the whole text so far, so earlier entries may hold just a part such as
    // "a"; the wait ends at the complete text.
    run(argv, [&] { return !recorder.log.empty() && recorder.log.back() == typed; });
    for (const std::string& line : recorder.log)
        EXPECT_EQ(line.rfind("text_edited LastSentence ", 0), 0u) << line;

    // The receiver writes the box again: shown, and not reported back.
    auto reported = recorder.log.size();
    state.set_text(LastSentence, "$GPRMC,654321,V");
    EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(widget(LastSentence))), std::string("$GPRMC,654321,V"));
    EXPECT_EQ(recorder.log.size(), reported);
}

TEST_F(MonitorWindow, TabGoesFromTheTextBoxToTheHideButtonThenThePortButton) {
    // A hidden button takes no focus, so one port button has to be visible to have a place in the
    // tab order.
    state.set_visible(Button_Enable, true);
    show();
    ASSERT_TRUE(focus_in(LastSentence)) << "the text box is first in the tab order";

    struct Step {
        int line;
        const char* key;
        Control focused;
    };
    // The third Tab wraps round to the text box, and Shift+Tab then walks the same ring backwards
    // from there.
    const Step steps[] = {
        {__LINE__, "Tab", Button_HideGUI},
        {__LINE__, "Tab", Button_Enable},
        {__LINE__, "Tab", LastSentence},
        {__LINE__, "shift+Tab", Button_Enable},
        {__LINE__, "shift+Tab", Button_HideGUI},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "step at line " << step.line);
        run(xdotool_keys(window, {step.key}), [&] { return focus_in(step.focused); });
        if (HasFailure()) break;  // the later steps start from the wrong place
    }
    // Moving the focus must neither press a button nor count as an edit.
    EXPECT_TRUE(recorder.log.empty());
}

TEST_F(MonitorWindow, DestroyingTheViewDestroysTheWindow) {
    show();
    // The observer is not detached until TearDown, so nothing should be written to `state` after
    // this line. TearDown's own reset then finds an empty pointer.
    view.reset();
    EXPECT_EQ(find_monitor_window(), nullptr);
}

// Needs no display. A single mark becomes an underscore, a doubled one a plain ampersand, a mark
// with nothing after it disappears, and an underscore in the caption is doubled so that GTK shows
// it.
TEST(GtkMnemonicLabel, TurnsAccessKeyMarksIntoGtkMnemonics) {
    struct Row {
        int line;
        const char* caption;
        const char* label;
    };
    const Row rows[] = {
        {__LINE__, "&Enable", "_Enable"},
        {__LINE__, "&Hide This Window", "_Hide This Window"},
        {__LINE__, "Save &As", "Save _As"},
        {__LINE__, "Fish && Chips", "Fish & Chips"},
        {__LINE__, "snake_case", "snake__case"},
        {__LINE__, "trailing &", "trailing "},
        {__LINE__, "", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::detail::gtk_mnemonic_label(row.caption), row.label) << "row at line " << row.line;
}

}  // namespace
}  // namespace trevanqo::test
