/*
 * Holds the window's layout table and changes the state that a view mirrors. The table supplies
 * the starting texts and visibility, and its rows are found by the enum value of a control, so
 * their order is checked at build time. Each setter stores first and notifies the observer
 * afterwards, because the notice for a control carries only its id and the observer has to read
 * the new value back. Notices go out on the calling thread, before the setter returns, even when
 * the value written equals the old one.
 */
#include "receiver/window_state.h"

namespace trevanqo::receiver {

namespace {

using enum Control;
using enum ControlKind;

// Places in twips relative to the container, as the window was designed.
constexpr ControlLayout LAYOUT[] = {
    // id                 name                  kind    in_window container  left  top   width height text                 right  value  visible
    {Position,           "Position",           Frame,   true,  Position,   120,  120, 8415, 975, "Current Reading",   false, false, true},
    {lblLat,             "lblLat",             Label,   false, Position,   120,  360,  975, 255, "Latitude:",         true,  false, true},
    {txtLatitude,        "txtLatitude",        Label,   false, Position,  1200,  360, 1455, 255, "Unknown",           false, true,  true},
    {label_Speed,        "label_Speed",        Label,   false, Position,  2640,  360,  735, 255, "Speed:",            true,  false, true},
    {text_speed,         "text_speed",         Label,   false, Position,  3480,  360,  975, 255, "Unknown",           false, true,  true},
    {lblGMT,             "lblGMT",             Label,   false, Position,  4680,  360,  855, 255, "GMT:",              true,  false, true},
    {txtGMT,             "txtGMT",             Label,   false, Position,  5640,  360, 2520, 255, "Unknown",           false, true,  true},
    {lblLon,             "lblLon",             Label,   false, Position,   120,  600,  975, 255, "Longitude:",        true,  false, true},
    {txtLongitude,       "txtLongitude",       Label,   false, Position,  1200,  600, 1335, 255, "Unknown",           false, true,  true},
    {lblHeading,         "lblHeading",         Label,   false, Position,  2520,  600,  855, 255, "Heading:",          true,  false, true},
    {txtHeading,         "txtHeading",         Label,   false, Position,  3480,  600,  975, 255, "Unknown",           false, true,  true},
    {label_locked,       "label_locked",       Label,   false, Position,  4800,  600,  735, 255, "Locked:",           false, false, true},
    {text_Locked,        "text_Locked",        Label,   false, Position,  5640,  600,  975, 255, "Unknown",           false, true,  true},
    {framePort,          "framePort",          Frame,   true,  framePort, 8760,  120, 2655, 975, "Serial Port",       false, false, true},
    {label_COM_ID,       "label_COM_ID",       Label,   false, framePort,  120,  360,  855, 255, "COMID:",            false, true,  true},
    {Button_Enable,      "Button_Enable",      Button,  false, framePort, 1200,  360, 1095, 375, "&Enable",           false, false, false},
    {Button_Disable,     "Button_Disable",     Button,  false, framePort, 1200,  360, 1095, 375, "&Disable",          false, false, false},
    {Label_last_message, "Label_last_message", Label,   true,  Position,   120, 1200, 1695, 255, "Last Message:",     false, false, true},
    {LastSentence,       "LastSentence",       TextBox, true,  Position,   120, 1560, 7695, 375, "No Data",           false, false, true},
    {Button_HideGUI,     "Button_HideGUI",     Button,  true,  Position,  9120, 1560, 2055, 375, "&Hide This Window",  false, false, true},
};
// The state's arrays have CONTROL_COUNT slots. With a 21st row and the count still 20, the
// constructor would write past their ends.
static_assert(std::size(LAYOUT) == CONTROL_COUNT);

// Proves that row i describes the control with enum value i. lblLat is 1 and stands in row 1;
// swapped with txtLatitude, row 1 would give 2 and the build would stop.
constexpr bool layout_in_enum_order() {
    for (std::size_t i = 0; i < std::size(LAYOUT); ++i)
        if (WindowState::index(LAYOUT[i].id) != i) return false;
    return true;
}
static_assert(layout_in_enum_order());

}  // namespace

std::span<const ControlLayout> window_layout() { return LAYOUT; }
// Plain indexing with no range check: `c` must be one of the named controls.
const ControlLayout& layout_of(Control c) { return LAYOUT[WindowState::index(c)]; }

// Writes the arrays directly, as no observer can be attached yet. A view attached later gets no
// notice of these values and must read them itself.
WindowState::WindowState() {
    for (const ControlLayout& c : LAYOUT) {
        texts_[index(c.id)] = std::string(c.initial_text);
        visible_[index(c.id)] = c.initially_visible;
    }
}

void WindowState::set_text(Control c, std::string_view text) {
    // A source still waiting here would be formatted at the next read and overwrite the text given
    // now.
    sources_[index(c)] = nullptr;
    texts_[index(c)].assign(text);
    if (observer_) observer_->control_changed(c);
}

// Keeps only the pointer, so three writes with no read between them cost one format. The observer
// may read at once, so `source` must be ready to format before this call.
void WindowState::set_text(Control c, const TextSource& source) {
    sources_[index(c)] = &source;
    if (observer_) observer_->control_changed(c);
}

// Button_Enable and Button_Disable occupy the same place and both start hidden; showing one here
// does not hide the other.
void WindowState::set_visible(Control c, bool visible) {
    visible_[index(c)] = visible;
    if (observer_) observer_->control_changed(c);
}

// Leaves the controls' own flags as they are.
void WindowState::set_window_visible(bool visible) {
    window_visible_ = visible;
    if (observer_) observer_->window_visibility_changed(visible);
}

}  // namespace trevanqo::receiver
