// trevanqo: the command-line front end. `trevanqo COMMAND ARGS...`.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/command.h"

namespace trevanqo::tools {

namespace {
std::vector<const Command*>& commands() {
    static std::vector<const Command*> all;
    return all;
}

void usage(std::FILE* out) {
    std::fputs("usage: trevanqo COMMAND [ARGS...]\n\ncommands:\n", out);
    for (const Command* c : commands())
        std::fprintf(out, "  %-12.*s %.*s\n", static_cast<int>(c->name.size()), c->name.data(),
                     static_cast<int>(c->summary.size()), c->summary.data());
}
}  // namespace

Command::Command(std::string_view n, std::string_view s, Main m) : name(n), summary(s), main(m) {
    commands().push_back(this);
}

}  // namespace trevanqo::tools

int main(int argc, char** argv) {
    using namespace trevanqo::tools;
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
        usage(stdout);
        return 0;
    }
    for (const Command* c : commands())
        if (c->name == argv[1]) return c->main(std::span<char* const>(argv + 2, argv + argc));
    std::fprintf(stderr, "trevanqo: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return 2;
}
