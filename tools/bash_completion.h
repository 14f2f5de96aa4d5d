// The bash completion script of the `trevanqo` program, written from the
// commands' option tables: the same tables that print --help, so the
// completion cannot fall behind a command's options.
#pragma once

#include <span>
#include <string>

#include "tools/command.h"

namespace trevanqo::tools {

// The script for `program` (the top-level options) and `commands`.
std::string bash_completion_script(const Usage& program, std::span<const Command* const> commands);

}  // namespace trevanqo::tools
