// Where CreateObject looks for a class: a chain of registration stores.
//
//   1. the user's store, $XDG_DATA_HOME/trevanqo/registry.ini, where
//      `trevanqo register` writes: a user's registration always wins;
//   2. the installed stores: every *.ini file, in name order, of
//      <dir>/trevanqo/registry.d/ for <dir> = $XDG_DATA_HOME, then each
//      absolute folder of $XDG_DATA_DIRS in order (default
//      /usr/local/share:/usr/share). An installation ships one file there
//      for its server (trevanqo.ini), so several libraries' installations,
//      and the user's own store, never overwrite each other; a prefix of
//      ~/.local works with no setting;
//   3. stores a host adds for itself (the Python module's, beside it).
//
// A server path in a store may be relative: it is taken from the store's
// own folder, so that an installation's stores stay right when its prefix
// moves.
//
// An entry goes stale when its server is removed, or when another release
// of the object layer reads it (a build tree registered, then a package
// installed). Such an entry is skipped, with one warning on stderr naming
// the store and the fix, and the search goes on; an entry without a
// version (a store written by hand) is taken as it is. A store that names
// a server to load must be its reader's own (or root's) and writable by
// nobody else: a store that another user owns, or that its group or
// others may write, is refused with an error.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "automation/export.h"
#include "automation/registry.h"

namespace trevanqo::automation {

// The store files in the order they are read (user, installed, added);
// only installed stores that exist are listed.
TREVANQO_API std::vector<std::filesystem::path> registration_stores();

// Adds a store read after the installed stores. Adding one twice keeps the first.
TREVANQO_API void add_fallback_store(std::filesystem::path file);

// The release of this object layer: a registration's version must be it.
std::string_view object_layer_version();

// The registration of `progid` in the first store that has a usable one,
// with its server path made absolute; empty when none has it. Throws
// Error on a damaged or untrusted store, naming it, and when every entry
// found was stale (E_MOD_NOT_FOUND, naming the last and the fix).
TREVANQO_API std::optional<ClassRegistration> find_registered_class(std::string_view progid);

}  // namespace trevanqo::automation
