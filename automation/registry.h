// The per-user registration store: which library serves which class.
//
// The store is one text file, $XDG_DATA_HOME/trevanqo/registry.ini
// (~/.local/share/trevanqo/registry.ini when XDG_DATA_HOME is unset or not
// an absolute path), in sections:
//
//   [class Trevanqo.GPS]
//   clsid = {FD2DF9A5-4ADA-4173-A8D2-A1246D84F0A6}
//   server = /usr/lib/x86_64-linux-gnu/trevanqo/libtrevanqo.so
//   threading = Apartment
//   typelib = {10CB2CB9-334D-43A4-AD1B-17281A7ACF42}
//
//   [typelib {10CB2CB9-334D-43A4-AD1B-17281A7ACF42}]
//   name = Trevanqo
//   version = 9.0
//   lcid = 1033
//   path = /usr/lib/x86_64-linux-gnu/trevanqo/libtrevanqo.so
//
// It is rewritten whole through a temporary file and a rename, so a reader
// never sees half a registration. Sections of other libraries are kept as
// they are. ProgIDs are matched without regard to case, as automation
// hosts match them. The store must be a regular file (a link to one will
// do) of at most MAX_STORE_BYTES: anything else is refused with a clear
// error, without blocking on a FIFO or reading a device without end.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "automation/export.h"
#include "automation/guid.h"

namespace trevanqo::automation {

struct TREVANQO_API StoreSection {
    std::string kind;  // "class" or "typelib"
    std::string name;  // the ProgID, or the type library's GUID
    std::vector<std::pair<std::string, std::string>> values;

    const std::string* value(std::string_view key) const;
    void set(std::string_view key, std::string value);
};

class TREVANQO_API RegistrationStore {
public:
    static constexpr std::size_t MAX_STORE_BYTES = 1024 * 1024;

    explicit RegistrationStore(std::filesystem::path file = default_path());

    static std::filesystem::path default_path();
    const std::filesystem::path& path() const { return file_; }

    // Reads the store; a missing file is an empty store. Throws Error on a
    // file that cannot be read or parsed (with the file and line).
    std::vector<StoreSection> load() const;
    // Writes the store, creating its folder. Throws Error when it cannot.
    void save(const std::vector<StoreSection>& sections) const;

private:
    std::filesystem::path file_;
};

struct ClassRegistration {
    std::string progid;
    Guid clsid;
    std::string server;
    std::string threading;
};

// The registration of `progid` (in any case), or empty when the store has none. Throws
// Error on a damaged store.
TREVANQO_API std::optional<ClassRegistration> find_class(const RegistrationStore& store, std::string_view progid);

}  // namespace trevanqo::automation
