// trevanqo: the command-line front end. `trevanqo COMMAND ARGS...`.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/command.h"
#include "tools/standard_output.h"
#include "tools/version.h"

namespace trevanqo::tools {

namespace {

std::vector<const Command*>& registered() {
    static std::vector<const Command*> all;
    return all;
}

constexpr Option PROGRAM_OPTIONS[] = {
    {"version", 0, "", "print the program's version and exit"},
};

// The commands' list, built once every command has registered itself.
const std::string& program_description() {
    static const std::string text = [] {
        std::string t = "Runs one of the commands below; `trevanqo COMMAND --help` lists its options.\n\ncommands:\n";
        for (const Command* c : registered()) {
            std::string line = "  ";
            line += c->name;
            line.resize(std::max<std::size_t>(line.size() + 2, 16), ' ');
            line += c->summary;
            t += line + "\n";
        }
        return t;
    }();
    return text;
}

// A command started with stdin, stdout or stderr closed (`>&-`) would
// hand that number to the next file it opens (the input, a
// pseudo-terminal), and its output would go there. A read-only /dev/null
// in the gap keeps the number taken and makes every write fail, which the
// command then reports.
void hold_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        const int held = open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

}  // namespace

Command::Command(std::string_view n, std::string_view s, const Usage& u, Main m)
    : name(n), summary(s), usage(&u), main(m) {
    registered().push_back(this);
}

const std::vector<const Command*>& all_commands() { return registered(); }

const Usage& program_usage() {
    static const Usage usage{"", "COMMAND [ARGS...]", program_description(), PROGRAM_OPTIONS};
    return usage;
}

}  // namespace trevanqo::tools

int main(int argc, char** argv) {
    using namespace trevanqo::tools;
    hold_standard_descriptors();
    const Usage& usage = program_usage();
    if (argc >= 2 && argv[1][0] != '-') {
        const std::string_view name = argv[1];
        for (const Command* c : all_commands())
            if (c->name == name) return c->main(std::span<char* const>(argv + 2, argv + argc));
        return bad_argument(usage, name, "unknown command");
    }
    int status = 0;
    const auto parsed = parse_arguments(usage, std::span<char* const>(argv + 1, argv + argc), status);
    if (!parsed) return status;
    // Options come before a command, so any operand here is a command
    // misspelt or a word too many after --version.
    if (!parsed->operands().empty()) return bad_argument(usage, parsed->operands().front(), "unknown command");
    if (parsed->has("version")) {
        std::fputs("trevanqo " TREVANQO_VERSION "\n", stdout);
        return finish_output(usage);
    }
    return bad_argument(usage, "COMMAND", "missing");
}
