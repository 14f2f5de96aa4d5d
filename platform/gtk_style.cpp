// The monitor window's style sheet.
//
// The window was laid out for "MS Sans Serif": 8 pt for the window's own
// font and 9.75 pt bold for the values, in controls 17 px (labels) and
// 25 px (buttons, the text box) high. The sheet asks for that face and
// falls back to the system sans, and it strips the theme's generous
// minimum heights and padding so that the controls fit their rectangles.
#include "platform/gtk_style.h"

#include <gtk/gtk.h>

namespace trevanqo::platform::detail {

namespace {

constexpr const char* MONITOR_CSS = R"css(
window.trevanqo-monitor {
  font-family: "MS Sans Serif", sans-serif;
  font-size: 8pt;
  font-weight: normal;
}
window.trevanqo-monitor label.value {
  font-family: "MS Sans Serif", sans-serif;
  font-size: 9.75pt;
  font-weight: bold;
}
window.trevanqo-monitor button {
  min-height: 0;
  min-width: 0;
  padding: 0 4px;
}
window.trevanqo-monitor entry {
  min-height: 0;
  padding: 0 3px;
}
)css";

}  // namespace

void install_monitor_style(GdkDisplay* display) {
    static GtkCssProvider* provider = nullptr;
    if (provider != nullptr) return;
    provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, MONITOR_CSS, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace trevanqo::platform::detail
