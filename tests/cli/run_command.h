// Runs a command line as a user would, with its stdout, stderr and exit
// status captured.
#pragma once

#include <string>
#include <vector>

namespace trevanqo::testing {

struct CommandResult {
    int status = -1;   // the exit status, or -1 when it did not exit normally
    std::string out;   // stdout
    std::string err;   // stderr
};

CommandResult run_command(const std::string& command_line);
std::vector<std::string> lines_of(const std::string& text);

}  // namespace trevanqo::testing
