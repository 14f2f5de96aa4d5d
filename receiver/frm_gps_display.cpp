// The display procedures and the window's visibility.
//
// Each display procedure writes the six value labels in a fixed order:
// latitude, longitude, GMT, heading, locked, speed. Show_Reading fetches
// the live reading anew for every label (creating a default one if a
// handler emptied it) and writes "Yes" whatever the reading's Locked
// holds. The "--" that Show_No_Data writes into text_Locked is read back
// by the decoder: it means the no-data display is up. An error ends a
// procedure at that label and passes to its caller.
#include "receiver/frm_gps.h"

namespace trevanqo::receiver {

using enum Control;

// The values are formatted when the window state's texts are read.
void frmGPS::Show_Reading() {
    shown_.latitude.value = live_reading()->Latitude();
    shown_.latitude.leading_blank = true;
    window_.set_text(txtLatitude, shown_.latitude);
    shown_.longitude.value = live_reading()->Longitude();
    window_.set_text(txtLongitude, shown_.longitude);
    shown_.gmt.set(live_reading()->GMT());
    window_.set_text(txtGMT, shown_.gmt);
    shown_.heading.value = live_reading()->Direction();
    window_.set_text(txtHeading, shown_.heading);
    window_.set_text(text_Locked, "Yes");
    shown_.speed.value = live_reading()->Speed();
    window_.set_text(text_speed, shown_.speed);
}

void frmGPS::Show_Poor_Signal() {
    window_.set_text(txtLatitude, "Poor Signal");
    window_.set_text(txtLongitude, "Poor Signal");
    window_.set_text(txtGMT, "Poor Signal");
    window_.set_text(txtHeading, "Poor Signal");
    window_.set_text(text_Locked, "No");
    window_.set_text(text_speed, "Poor Signal");
}

void frmGPS::Show_No_Data() {
    window_.set_text(txtLatitude, "No GPS Data");
    window_.set_text(txtLongitude, "No GPS Data");
    window_.set_text(txtGMT, "No GPS Data");
    window_.set_text(txtHeading, "----");
    window_.set_text(text_Locked, "--");
    window_.set_text(text_speed, "----");
}

void frmGPS::Show_GUI() {
    load();
    set_window_visible(true);
}

void frmGPS::Hide_GUI() {
    load();
    set_window_visible(false);
}

// Showing a shown window or hiding a hidden one changes nothing.
void frmGPS::set_window_visible(bool visible) {
    if (window_.window_visible() != visible) window_.set_window_visible(visible);
}

}  // namespace trevanqo::receiver
