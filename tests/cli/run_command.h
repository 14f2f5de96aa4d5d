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
// A file's bytes; empty when it cannot be read.
std::string read_file(const std::string& path);

// A folder of its own under /tmp for one test ("/tmp/trevanqo-NAME-XXXXXX"),
// removed with everything in it at the end.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

    // The variables a command line starts with ("HOME=... XDG_DATA_HOME=...
    // XDG_DATA_DIRS=... "), so that the program sees a fresh account of
    // this folder: a home, a user store and system data folders that are
    // empty, whatever the machine has installed or the user registered.
    std::string fresh_account() const;
    // The same set into this process's environment (for a forked child).
    void enter_fresh_account() const;

private:
    std::string path_;
};

}  // namespace trevanqo::testing
