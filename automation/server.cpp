/*
 * Connects a project's descriptors to the user's registration store and to hosts that ask for its
 * classes. Registering drops the project's own sections and writes them anew in one store update,
 * and unregistering drops them by the same ownership test. A class request is matched by CLSID and
 * answered with a factory, which hands object creation on to the descriptor's own function. The
 * work of the noexcept functions runs inside catch_to_hresult, since an exception leaving them
 * would end the process.
 */
#include "automation/server.h"

#include <dlfcn.h>

#include <algorithm>
#include <charconv>

#include "automation/ascii.h"
#include "automation/error.h"
#include "automation/registry.h"

namespace trevanqo::automation {

namespace {

std::string version_text(const LibraryInfo& lib) {
    return std::to_string(lib.major_version) + "." + std::to_string(lib.minor_version);
}

// Decides which sections registering and unregistering may erase. A type library is matched by its
// GUID text and a class by its ProgID, both without regard to case; a section of another kind
// matches nothing and so stays.
bool belongs_to(const StoreSection& s, const ProjectDescriptor& project) {
    if (s.kind == "typelib") return iequals(s.name, project.library->guid.to_string());
    for (const ClassDescriptor& c : project.classes)
        if (s.kind == "class" && iequals(s.name, c.progid)) return true;
    return false;
}

// A class factory that creates objects with a descriptor's function.
class DescriptorFactory final : public RefCounted<ClassFactory> {
public:
    // Keeps a reference, not a copy, so the descriptor must outlive each factory made from it.
    explicit DescriptorFactory(const ClassDescriptor& c) : class_(c) {}
    HRESULT CreateInstance(const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return catch_to_hresult([&] { return class_.create(iid, out); });
    }
    HRESULT LockServer(bool) override { return S_OK; }

private:
    const ClassDescriptor& class_;
};

}  // namespace

HRESULT server_register(const ProjectDescriptor& project, const char* library_path) noexcept {
    return catch_to_hresult([&] {
        if (!library_path || !*library_path)
            throw Error(E_FAIL, std::string(LIBRARY_SOURCE), "the server library's own path is unknown");
        RegistrationStore().update([&](std::vector<StoreSection>& sections) {
            // Erasing first makes a repeated registration replace the old sections instead of
            // adding duplicates, and clears a class section whose CLSID has changed, as the match
            // is by ProgID.
            std::erase_if(sections, [&](const StoreSection& s) { return belongs_to(s, project); });
            const LibraryInfo& lib = *project.library;
            for (const ClassDescriptor& c : project.classes) {
                StoreSection s{"class", std::string(c.progid), {}};
                s.set("clsid", c.coclass->guid.to_string());
                s.set("server", library_path);
                s.set("threading", std::string(project.threading_model));
                s.set("typelib", lib.guid.to_string());
                // Without a version the key is left out, and the search for a class then skips its
                // release check.
                if (!project.version.empty()) s.set("version", std::string(project.version));
                sections.push_back(std::move(s));
            }
            StoreSection t{"typelib", lib.guid.to_string(), {}};
            t.set("name", std::string(lib.name));
            t.set("version", version_text(lib));
            t.set("lcid", std::to_string(lib.lcid));
            t.set("path", library_path);
            t.set("description", std::string(lib.description));
            sections.push_back(std::move(t));
            return true;
        });
        return S_OK;
    });
}

HRESULT server_unregister(const ProjectDescriptor& project) noexcept {
    return catch_to_hresult([&] {
        const bool removed = RegistrationStore().update([&](std::vector<StoreSection>& sections) {
            // Returning false when nothing matched leaves the store unwritten, and the caller gets
            // S_FALSE.
            return std::erase_if(sections, [&](const StoreSection& s) { return belongs_to(s, project); }) > 0;
        });
        return removed ? S_OK : S_FALSE;
    });
}

HRESULT server_get_class_object(const ProjectDescriptor& project, const Guid* clsid, const Guid* iid,
                                void** out) noexcept {
    if (!clsid || !iid || !out) return E_POINTER;
    *out = nullptr;
    return catch_to_hresult([&] {
        for (const ClassDescriptor& c : project.classes) {
            if (c.coclass->guid != *clsid) continue;
            // The CLSID is settled first: a known class asked for another interface gives
            // E_NOINTERFACE, an unknown class CLASS_E_CLASSNOTAVAILABLE.
            if (*iid != ClassFactory::iid) return E_NOINTERFACE;
            auto* factory = new DescriptorFactory(c);
            factory->AddRef();
            *out = static_cast<ClassFactory*>(factory);
            return S_OK;
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    });
}

// The library registers main-loop sources and toolkit types that cannot
// be taken back, so it never asks to be unloaded.
HRESULT server_can_unload_now() noexcept { return S_FALSE; }

// Returns an empty string when no loaded library holds the address, which server_register refuses.
// When the path cannot be made canonical, the loader's own spelling is returned.
std::string library_path_of(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
    std::error_code ec;
    auto absolute = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : absolute.string();
}

}  // namespace trevanqo::automation
