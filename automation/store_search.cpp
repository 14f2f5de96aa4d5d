/*
 * Finds the registration that serves a ProgID by walking a chain of stores: the user's, the
 * installed ones, then those added by the host. The chain is built afresh for each search, so
 * newly installed stores are seen without a restart. The first store with a usable entry wins; a
 * stale entry is warned about and passed over, while a store that fails the ownership or mode
 * check ends the search with an error. The list of added stores and the set of warnings already
 * given are shared by the whole process, each under its own mutex.
 */
#include "automation/store_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "automation/error.h"

namespace trevanqo::automation {

namespace fs = std::filesystem;

namespace {

std::mutex fallback_mutex;

// Hands out the shared list itself, so callers hold fallback_mutex for as long as they use the
// reference.
std::vector<fs::path>& fallback_stores() {
    static std::vector<fs::path> stores;
    return stores;
}

// The absolute folders of $XDG_DATA_DIRS; relative entries are ignored, as
// the XDG base directory rules say.
std::vector<fs::path> system_data_dirs() {
    const char* value = std::getenv("XDG_DATA_DIRS");
    const std::string_view dirs = value && *value ? value : "/usr/local/share:/usr/share";
    std::vector<fs::path> found;
    std::size_t start = 0;
    // The bound is inclusive because the last entry sets start to size + 1, which ends the loop.
    // "/a::b:/c" yields /a and /c: the empty entry and the relative b are dropped.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string_view::npos) end = dirs.size();
        const std::string_view dir = dirs.substr(start, end - start);
        if (!dir.empty() && dir.front() == '/') found.emplace_back(dir);
        start = end + 1;
    }
    return found;
}

// The *.ini files of <data dir>/trevanqo/registry.d, in name order.
void add_installed_stores(const fs::path& data_dir, std::vector<fs::path>& stores) {
    std::error_code ec;
    std::vector<fs::path> found;
    // With the error code given, a folder that cannot be opened yields an empty range, so a data
    // folder without registry.d adds nothing.
    for (const fs::directory_entry& entry : fs::directory_iterator(data_dir / "trevanqo" / "registry.d", ec))
        if (entry.path().extension() == ".ini") found.push_back(entry.path());
    // Directory iteration has no set order; sorting makes the winner among several stores
    // predictable.
    std::sort(found.begin(), found.end());
    stores.insert(stores.end(), found.begin(), found.end());
}

}  // namespace

std::vector<fs::path> registration_stores() {
    const fs::path user_store = RegistrationStore::default_path();
    std::vector<fs::path> stores{user_store};
    add_installed_stores(user_store.parent_path().parent_path(), stores);
    for (const fs::path& dir : system_data_dirs()) add_installed_stores(dir, stores);
    std::lock_guard lock(fallback_mutex);
    for (const fs::path& store : fallback_stores()) stores.push_back(store);
    return stores;
}

void add_fallback_store(fs::path file) {
    std::lock_guard lock(fallback_mutex);
    std::vector<fs::path>& stores = fallback_stores();
    // Paths are compared as written, so two spellings of one file count as two stores.
    if (std::find(stores.begin(), stores.end(), file) == stores.end()) stores.push_back(std::move(file));
}

std::string_view object_layer_version() { return TREVANQO_RELEASE; }

namespace {

// Why a store must not name a server to load, or empty when it may.
std::optional<std::string> why_untrusted(const fs::path& file) {
    struct stat st {};
    // stat follows links, so the owner and mode judged are those of the target.
    if (::stat(file.c_str(), &st) != 0) return std::string(std::strerror(errno));
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return "it belongs to user " + std::to_string(st.st_uid) + ", neither to you nor to root";
    // Mode 0644 passes; 0664 has the group write bit and is refused. The mask 07777 below drops
    // the file type bits, so the message shows just the permissions.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("its group or others may write it (mode ") + mode + "): chmod go-w " + file.string();
    }
    return std::nullopt;
}

// Why the entry cannot serve, or empty when it can.
std::optional<std::string> why_stale(const ClassRegistration& found) {
    std::error_code ec;
    // A server that cannot be examined counts as missing too, since exists returns false on error.
    if (!fs::exists(found.server, ec))
        return "its server " + found.server + " is missing";
    if (!found.version.empty() && found.version != object_layer_version())
        return "its server " + found.server + " is of release " + found.version + ", this object layer of " +
               std::string(object_layer_version());
    return std::nullopt;
}

std::string fix_for(const fs::path& store) {
    if (store == RegistrationStore::default_path())
        return "run `trevanqo unregister` to remove it, or `trevanqo register` to register this release";
    return "reinstall the package that installed it, or remove " + store.string();
}

// Each stale registration is told once per process, however often it is met.
void warn_once(const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard lock(mutex);
    // insert reports false for a text already told, which makes the exact wording the key.
    if (!told.insert(text).second) return;
    std::fprintf(stderr, "trevanqo: warning: %s\n", text.c_str());
}

}  // namespace

std::optional<ClassRegistration> find_registered_class(std::string_view progid) {
    std::optional<std::string> last_stale;
    for (const fs::path& file : registration_stores()) {
        const RegistrationStore store(file);
        std::optional<ClassRegistration> found = find_class(store, progid);
        if (!found) continue;
        // Checked once the store is known to hold the class, so an untrusted store that lacks it
        // does not stop the search.
        if (const auto why = why_untrusted(file))
            throw Error(hresult(0x80040150), std::string(LIBRARY_SOURCE),
                        "registration store " + file.string() + " is not trusted to name a library to load: " + *why);
        const fs::path server(found->server);
        // This must come before the stale check, which would otherwise look from the process's
        // working directory. In /usr/share/trevanqo/registry.d, ../../../lib/x.so becomes
        // /usr/lib/x.so.
        if (server.is_relative()) found->server = (file.parent_path() / server).lexically_normal().string();
        if (const auto why = why_stale(*found)) {
            // One warning for the store, whichever of its classes is asked for.
            const std::string warning = "skipping the registration in " + file.string() + ": " + *why + "; " + fix_for(file);
            warn_once(warning);
            last_stale = found->progid + " in " + file.string() + ": " + *why + "; " + fix_for(file);
            continue;
        }
        return found;
    }
    // Tells a class whose entries were all stale, an error, from one that no store names, an empty
    // result.
    if (last_stale)
        throw Error(E_MOD_NOT_FOUND, std::string(LIBRARY_SOURCE),
                    "The specified module could not be found: " + std::string(progid) + " has no usable registration (" +
                        *last_stale + ")");
    return std::nullopt;
}

}  // namespace trevanqo::automation
