// The subcommands of the `trevanqo` program. Each command's file registers
// itself with a static Command object, so adding a command touches no
// other file. Every command carries its usage (tools/options.h), so other
// code can read every command's options: all_commands() and
// program_usage().
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "tools/options.h"

namespace trevanqo::tools {

struct Command {
    using Main = int (*)(std::span<char* const> args);  // arguments after the command name

    Command(std::string_view name, std::string_view summary, const Usage& usage, Main main);

    std::string_view name;
    std::string_view summary;
    const Usage* usage;
    Main main;
};

// Every registered command, in registration order.
const std::vector<const Command*>& all_commands();

// The program's own usage: `trevanqo --help`, `trevanqo --version`.
const Usage& program_usage();

}  // namespace trevanqo::tools
