// GTK 4 start-up for the monitor window.
//
// The component lives in someone else's process, so it starts GTK only
// when a window is asked for, and politely: it leaves the process locale
// alone (gtk_disable_setlocale; the host owns setlocale), it reuses a GTK 4
// that a host has already started, and it refuses to start at all in a
// process that has GTK 3 or GTK 2 loaded, whose symbols and types would
// clash with GTK 4's. In every refused case the receiver runs headless.
//
// GTK dispatches its events on the global default GLib main context, so
// the window works on the thread that runs that context: the host's main
// loop, where the receiver lives.
//
// The window icon is found by theme name. The build installs it into
// <build>/share/icons/hicolor/32x32/apps/trevanqo.png and `cmake --install`
// into <prefix>/share/icons; both folders, and share/icons of the library's
// nearest ancestors for a relocated install, are added to the icon theme's
// search path when they exist.
#include "platform/gtk_startup.h"

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gtk_style.h"

namespace trevanqo::platform::detail {

namespace {

// Symbols that only GTK 3 and GTK 2 export (GTK 4 removed containers).
bool older_gtk_loaded() {
    return dlsym(RTLD_DEFAULT, "gtk_container_add") != nullptr ||
           dlsym(RTLD_DEFAULT, "gtk_widget_show_all") != nullptr;
}

std::vector<std::filesystem::path> icon_folders() {
    std::vector<std::filesystem::path> folders;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&icon_folders), &info) != 0 && info.dli_fname != nullptr) {
        std::error_code ec;
        auto binary = std::filesystem::canonical(info.dli_fname, ec);
        // The library sits in <prefix>/lib, lib/<multiarch>, lib/trevanqo
        // or a Python package folder: <ancestor>/share/icons, nearest first.
        if (!ec) {
            std::filesystem::path ancestor = binary.parent_path();
            for (int level = 0; level < 4 && ancestor.has_relative_path(); ++level) {
                ancestor = ancestor.parent_path();
                folders.push_back(ancestor / "share" / "icons");
            }
        }
    }
    folders.emplace_back(TREVANQO_INSTALL_ICON_DIR);
    folders.emplace_back(TREVANQO_BUILD_ICON_DIR);
    return folders;
}

void add_icon_search_paths(GdkDisplay* display) {
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
    std::vector<std::filesystem::path> added;
    for (const auto& folder : icon_folders()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) continue;
        auto canonical = std::filesystem::canonical(folder, ec);
        if (ec || std::find(added.begin(), added.end(), canonical) != added.end()) continue;
        gtk_icon_theme_add_search_path(theme, canonical.c_str());
        added.push_back(canonical);
    }
}

bool start_gtk() {
    if (older_gtk_loaded()) return false;
    if (!gtk_is_initialized()) {
        gtk_disable_setlocale();
        if (!gtk_init_check()) return false;
    }
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return false;
    add_icon_search_paths(display);
    install_monitor_style(display);
    return true;
}

}  // namespace

bool gtk_ready() {
    static const bool ready = start_gtk();
    return ready;
}

}  // namespace trevanqo::platform::detail
