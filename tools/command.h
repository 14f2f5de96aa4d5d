// The subcommands of the `trevanqo` program. Each command's file registers
// itself with a static Command object, so adding a command touches no
// other file.
#pragma once

#include <span>
#include <string_view>

namespace trevanqo::tools {

struct Command {
    using Main = int (*)(std::span<char* const> args);  // arguments after the command name

    Command(std::string_view name, std::string_view summary, Main main);

    std::string_view name;
    std::string_view summary;
    Main main;
};

}  // namespace trevanqo::tools
