#include "run_command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace trevanqo::testing {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ScratchDir::ScratchDir(const std::string& name) {
    std::string pattern = "/tmp/trevanqo-" + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    path_ = pattern;
}

namespace {

// The fresh account's variables and folders inside a scratch folder.
struct AccountVariable {
    const char* name;
    const char* folder;
};
constexpr AccountVariable ACCOUNT[] = {
    {"HOME", "home"},
    {"XDG_DATA_HOME", "."},  // the tests look for the user store at <scratch>/trevanqo
    {"XDG_DATA_DIRS", "system-data"},
    {"XDG_CONFIG_HOME", "home/.config"},
    {"XDG_CACHE_HOME", "home/.cache"},
};

std::string account_folder(const std::string& root, const AccountVariable& v) {
    const std::string folder = std::string(v.folder) == "." ? root : root + "/" + v.folder;
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

// GIO finds its settings schemas under $XDG_DATA_DIRS, and its network
// code stops the program when there are none: the fresh account names
// GLib's own folder of them.
constexpr const char* SCHEMAS = "GSETTINGS_SCHEMA_DIR";

std::string ScratchDir::fresh_account() const {
    std::string line;
    for (const AccountVariable& v : ACCOUNT) line += std::string(v.name) + "='" + account_folder(path_, v) + "' ";
    return line + SCHEMAS + "='" + TREVANQO_GSETTINGS_SCHEMAS + "' ";
}

void ScratchDir::enter_fresh_account() const {
    for (const AccountVariable& v : ACCOUNT) setenv(v.name, account_folder(path_, v).c_str(), 1);
    setenv(SCHEMAS, TREVANQO_GSETTINGS_SCHEMAS, 1);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

CommandResult run_command(const std::string& command_line) {
    const ScratchDir dir("cli");
    const std::string out = dir.path() + "/out", err = dir.path() + "/err";
    int raw = std::system((command_line + " >" + out + " 2>" + err + " </dev/null").c_str());
    CommandResult r;
    r.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace trevanqo::testing
