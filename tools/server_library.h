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

}  // namespace trevanqo::tools
