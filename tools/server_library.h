// Finding and loading the in-process server library for the registration
// commands.
#pragma once

#include <string>

namespace trevanqo::tools {

// libtrevanqo.so built or installed beside this program: the build tree's
// component/ folder, or the server folder of the installation prefix
// (lib/trevanqo/ under the GNU layout). Empty when neither exists.
std::string default_server_library();

// Loads `path` and returns the address of its export `name`; throws
// automation::Error (0x8007007E, with the path and the loader's reason)
// when the library does not load or lacks the export.
void* server_entry(const std::string& path, const char* name);

// Registers `library` for this user through its DllRegisterServer. When
// the library lies in the prefix that holds the user's store (~/.local
// for ~/.local/share/trevanqo/registry.ini), its path is then written
// relative to the store's folder, as an installation's own store writes
// it, so the entry stays right when that prefix moves. Returns the path as
// written. Throws automation::Error when it cannot.
std::string register_for_user(const std::string& library);

}  // namespace trevanqo::tools
