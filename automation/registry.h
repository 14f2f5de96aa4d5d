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
// A class section also records the `version` of the server that wrote it,
// so that a host never loads a server with an object layer of another
// release (automation/store_search.h).
//
// Writers change it through update(): under a lock held within the process
// (a mutex) and across processes (flock on registry.ini.lock beside it),
// the store is read, edited and written whole to a temporary file of its
// own folder (mkstemp: a fresh name, O_EXCL, mode 0644), flushed to disk
// and renamed over the old one, so a reader never sees half a store and
// no two writers lose each other's sections. A store that is a link is
// written through to its target, so the link stays. Sections of other
// libraries, sections of kinds this release does not know, and `#` or
// `;` comments are kept as they were. ProgIDs are matched without regard
// to case, as automation hosts match them. The store must be a regular
// file (a link to one will do) of at most MAX_STORE_BYTES, when read and
// when written: anything else is refused with a clear error, without
// blocking on a FIFO or reading a device without end.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "automation/export.h"
#include "automation/guid.h"

namespace trevanqo::automation {

struct TREVANQO_API StoreSection {
    std::string kind;  // "class" or "typelib" (or a kind of another release, kept as it is)
    std::string name;  // the ProgID, or the type library's GUID
    // In the file's order. A pair with an empty key is a comment line,
    // kept as written. The comments ahead of the first section make a
    // section of empty kind and name, written without a header.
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
    // Writes the store, creating its folder. Throws Error when it cannot,
    // or when the text would exceed MAX_STORE_BYTES. Callers that read
    // the store first use update().
    void save(const std::vector<StoreSection>& sections) const;
    // Reads, edits and writes the store under the writers' lock; `edit`
    // returns whether it changed the sections (nothing is written if
    // not). Returns what `edit` returned.
    bool update(const std::function<bool(std::vector<StoreSection>&)>& edit) const;

private:
    std::filesystem::path file_;
};

struct ClassRegistration {
    std::string progid;
    Guid clsid;
    std::string server;
    std::string threading;
    std::string version;  // of the server that registered it; empty in a store written by hand
};

// The registration of `progid` (in any case), or empty when the store has none. Throws
// Error on a damaged store.
TREVANQO_API std::optional<ClassRegistration> find_class(const RegistrationStore& store, std::string_view progid);

}  // namespace trevanqo::automation
