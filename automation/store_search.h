// Where CreateObject looks for a class: a chain of registration stores.
//
//   1. the user's store, $XDG_DATA_HOME/trevanqo/registry.ini, where
//      `trevanqo register` writes: a user's registration always wins;
//   2. the system stores, <dir>/trevanqo/registry.ini for each absolute
//      <dir> of $XDG_DATA_DIRS in order (default /usr/local/share:/usr/share),
//      which an installation ships for its server;
//   3. stores a host adds for itself (the Python module's, beside it).
//
// A server path in a store may be relative: it is taken from the store's
// own folder, so that an installation's stores stay right when its prefix
// moves.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "automation/registry.h"

namespace trevanqo::automation {

// The store files in the order they are read (user, system, added).
std::vector<std::filesystem::path> registration_stores();

// Adds a store read after the system stores. Adding one twice keeps the first.
void add_fallback_store(std::filesystem::path file);

// The registration of `progid` in the first store that has it, with its
// server path made absolute; empty when none has it. Throws Error on a
// damaged store, naming it.
std::optional<ClassRegistration> find_registered_class(std::string_view progid);

}  // namespace trevanqo::automation
