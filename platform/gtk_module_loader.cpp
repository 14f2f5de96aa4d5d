/*
 * Finds the window module on disk, loads it and turns its C entry into owned window views. The
 * deferred view waits until the window is to be shown, then goes through load_gtk_window_view to
 * module_entry, which tries the candidate paths in order. The entry, or the null that stands for
 * failure, is kept for the whole process, while each receiver gets a view of its own.
 */
#include "platform/gtk_module_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gtk_module.h"

#ifndef TREVANQO_GTK_MODULE_FROM_BINDIR
#define TREVANQO_GTK_MODULE_FROM_BINDIR "../lib/trevanqo/libtrevanqo_gtk.so"
#endif

namespace trevanqo::platform {

namespace {

namespace fs = std::filesystem;

constexpr const char* MODULE_NAME = "libtrevanqo_gtk.so";

std::vector<fs::path> module_candidates() {
    // An empty variable counts as unset.
    if (const char* named = std::getenv("TREVANQO_GTK_MODULE"); named != nullptr && *named != '\0') return {named};
    std::vector<fs::path> candidates;
    Dl_info info{};
    // The address of this very function tells dladdr which library or program holds the code.
    if (dladdr(reinterpret_cast<void*>(&module_candidates), &info) != 0 && info.dli_fname != nullptr) {
        std::error_code ec;
        // Symlinks are resolved so that the search starts beside the real file. With the default
        // path, /opt/x/bin/app gives /opt/x/lib/trevanqo/libtrevanqo_gtk.so as its third
        // candidate.
        const fs::path binary = fs::canonical(info.dli_fname, ec);
        if (!ec) {
            const fs::path dir = binary.parent_path();
            candidates.push_back(dir / "trevanqo" / MODULE_NAME);
            candidates.push_back(dir / MODULE_NAME);
            candidates.push_back((dir / TREVANQO_GTK_MODULE_FROM_BINDIR).lexically_normal());
        }
    }
    candidates.emplace_back(TREVANQO_BUILD_GTK_MODULE);
    return candidates;
}

// Loaded once for the process, and never unloaded: GTK cannot be.
TrevanqoGtkModuleEntry module_entry() {
    // The static's initializer runs once even with several threads calling, and a null result is
    // kept too: the message appears at most once, and a module installed later is not noticed
    // until the process restarts.
    static const TrevanqoGtkModuleEntry entry = [] () -> TrevanqoGtkModuleEntry {
        std::string tried;
        std::string why;
        for (const fs::path& candidate : module_candidates()) {
            std::error_code ec;
            tried += "\n  " + candidate.string();
            if (!fs::is_regular_file(candidate, ec)) continue;
            // RTLD_NOW makes unresolved functions fail here, where the next candidate can still be
            // tried, instead of at a later call.
            void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                const char* error = dlerror();
                why = error ? error : "it does not load";
                tried += " (" + why + ")";
                continue;
            }
            if (void* symbol = dlsym(handle, TREVANQO_GTK_MODULE_ENTRY))
                return reinterpret_cast<TrevanqoGtkModuleEntry>(symbol);
            tried += " (it has no " TREVANQO_GTK_MODULE_ENTRY ")";
        }
        std::fprintf(stderr,
                     "Trevanqo: no monitor window: the GTK 4 module %s is not installed or does not load; "
                     "looked at:%s\nInstall the package trevanqo-gtk (or name the module in TREVANQO_GTK_MODULE); "
                     "the receiver goes on without its window.\n",
                     MODULE_NAME, tried.c_str());
        return nullptr;
    }();
    return entry;
}

class DeferredWindowView final : public receiver::WindowView {
public:
    DeferredWindowView(const receiver::WindowState& state, receiver::WindowCommands& commands)
        : state_(state), commands_(commands) {}

    // Before the window is first shown nothing is drawn: the real view
    // reads the whole state when it is made.
    void control_changed(receiver::Control c) override {
        if (view_) view_->control_changed(c);
    }
    void window_visibility_changed(bool visible) override {
        if (!view_ && visible && !tried_) {
            // Set before loading, so a failed load is not repeated each time the window is shown.
            tried_ = true;
            view_ = load_gtk_window_view(state_, commands_);
        }
        if (view_) view_->window_visibility_changed(visible);
    }

private:
    // Both references are first used when the window is shown, perhaps long after construction, so
    // their objects must outlive this view.
    const receiver::WindowState& state_;
    receiver::WindowCommands& commands_;
    std::unique_ptr<receiver::WindowView> view_;
    bool tried_ = false;
};

}  // namespace

std::unique_ptr<receiver::WindowView> deferred_gtk_window_view(const receiver::WindowState& state,
                                                               receiver::WindowCommands& commands) {
    return std::make_unique<DeferredWindowView>(state, commands);
}

std::unique_ptr<receiver::WindowView> load_gtk_window_view(const receiver::WindowState& state,
                                                           receiver::WindowCommands& commands) {
    const TrevanqoGtkModuleEntry entry = module_entry();
    // The entry hands over a raw pointer that the caller owns; it is wrapped at once.
    return std::unique_ptr<receiver::WindowView>(entry ? entry(state, commands) : nullptr);
}

}  // namespace trevanqo::platform
