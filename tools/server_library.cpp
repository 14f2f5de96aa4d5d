/*
 * Locates the server library relative to the running executable, loads it to reach one export, and
 * registers it for the user. Registration has a fixed order: the library's own DllRegisterServer
 * runs first, and only then is the store rewritten, because the second step edits values that must
 * already be there. No handle is closed here, so an address returned by server_entry stays valid
 * until the process ends.
 */
#include "tools/server_library.h"

#include <dlfcn.h>

#include <filesystem>

#include "automation/class_factory.h"
#include "automation/error.h"
#include "automation/registry.h"
#include "automation/regular_file.h"

#ifndef TREVANQO_SERVER_FROM_BINDIR
#define TREVANQO_SERVER_FROM_BINDIR "../lib/trevanqo/libtrevanqo.so"
#endif

namespace trevanqo::tools {

namespace fs = std::filesystem;

std::string default_server_library() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    fs::path dir = self.parent_path();
    // The build tree's component/ beside tools/, then the installed server
    // (TREVANQO_SERVER_FROM_BINDIR: the way from the program's folder to
    // it, fixed by the installation layout), then the program's own folder.
    for (const fs::path& candidate : {dir.parent_path() / "component" / "libtrevanqo.so",
                                      (dir / TREVANQO_SERVER_FROM_BINDIR).lexically_normal(), dir / "libtrevanqo.so"}) {
        if (fs::exists(candidate, ec)) return fs::canonical(candidate, ec).string();
    }
    return {};
}

void* server_entry(const std::string& path, const char* name) {
    using automation::Error;
    auto fail = [&](const std::string& why) {
        return Error(automation::E_MOD_NOT_FOUND, std::string(automation::LIBRARY_SOURCE),
                     "The specified module could not be found: " + path + " (" + why + ")");
    };
    if (const auto why = automation::why_not_regular_file(path)) throw fail(*why);  // dlopen would block on a FIFO
    // RTLD_NOW resolves every function symbol at load, so a missing one fails here with a reason
    // and not later at its first call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw fail(why ? why : "it does not load");
    }
    void* entry = dlsym(handle, name);
    if (!entry) throw fail(std::string("it exports no ") + name);
    return entry;
}

std::string register_for_user(const std::string& library) {
    auto entry = reinterpret_cast<automation::DllRegisterServerFn>(server_entry(library, "DllRegisterServer"));
    automation::throw_if_failed(entry());
    const automation::RegistrationStore store;
    const fs::path folder = store.path().parent_path();
    const fs::path prefix = folder.parent_path().parent_path();
    const fs::path relative = fs::path(library).lexically_relative(prefix);
    // With the prefix ~/.local, ~/.local/lib/trevanqo/libtrevanqo.so gives
    // lib/trevanqo/libtrevanqo.so, written as ../../lib/trevanqo/libtrevanqo.so. A leading ".."
    // means the library lies outside the prefix, and its path stays as given.
    if (relative.empty() || *relative.begin() == "..") return library;
    const std::string written = (fs::path("..") / ".." / relative).string();
    // The relative path was computed from text alone; a symlinked folder could make its ".." lead
    // elsewhere, so the files themselves are compared.
    if (!fs::equivalent(folder / written, library)) return library;
    store.update([&](std::vector<automation::StoreSection>& sections) {
        for (automation::StoreSection& s : sections)
            for (auto& [key, value] : s.values)
                if ((key == "server" || key == "path") && value == library) value = written;
        return true;
    });
    return written;
}

}  // namespace trevanqo::tools
