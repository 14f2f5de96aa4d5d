// The display procedures and the window's visibility.
//
// Each display procedure writes the six value labels in a fixed order:
// latitude, longitude, GMT, heading, locked, speed. Show_Reading fetches
// the live reading anew for every label (creating a default one if a
// handler emptied it) and writes "Yes" whatever the reading's Locked
// holds. The "--" that Show_No_Data writes into text_Locked is read back
// by the decoder: it means the no-data display is up. An error ends a
// procedure at that label and passes to its caller.
#include "automation/value_text.h"
#include "receiver/four_decimal.h"
#include "receiver/frm_gps.h"

namespace trevanqo::receiver {

using enum Control;

void frmGPS::Show_Reading() {
    const platform::LocaleFacts& locale = platform::user_locale();
    window_.set_text(txtLatitude, " " + four_decimal_text(live_reading()->Latitude(), locale));
    window_.set_text(txtLongitude, four_decimal_text(live_reading()->Longitude(), locale));
    window_.set_text(txtGMT, automation::text_of_date(live_reading()->GMT(), locale));
    window_.set_text(txtHeading, automation::text_of_single(live_reading()->Direction(), locale));
    window_.set_text(text_Locked, "Yes");
    window_.set_text(text_speed, automation::text_of_single(live_reading()->Speed(), locale));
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
