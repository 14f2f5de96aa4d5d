#include "automation/store_search.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

namespace trevanqo::automation {

namespace fs = std::filesystem;

namespace {

std::mutex fallback_mutex;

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
    for (const fs::directory_entry& entry : fs::directory_iterator(data_dir / "trevanqo" / "registry.d", ec))
        if (entry.path().extension() == ".ini") found.push_back(entry.path());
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
    if (std::find(stores.begin(), stores.end(), file) == stores.end()) stores.push_back(std::move(file));
}

std::optional<ClassRegistration> find_registered_class(std::string_view progid) {
    for (const fs::path& file : registration_stores()) {
        const RegistrationStore store(file);
        std::optional<ClassRegistration> found = find_class(store, progid);
        if (!found) continue;
        const fs::path server(found->server);
        if (server.is_relative()) found->server = (file.parent_path() / server).lexically_normal().string();
        return found;
    }
    return std::nullopt;
}

}  // namespace trevanqo::automation
