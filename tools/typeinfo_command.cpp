// trevanqo typeinfo: the type library as text, as an object viewer shows it.
#include <cstdio>

#include "component/type_library.h"
#include "tools/command.h"

namespace trevanqo::tools {

namespace {

int typeinfo_main(std::span<char* const> args) {
    if (!args.empty()) {
        std::fputs("usage: trevanqo typeinfo\n", stderr);
        return 2;
    }
    std::string text = type_library_text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

const Command typeinfo_command{"typeinfo", "print the type library", &typeinfo_main};

}  // namespace

}  // namespace trevanqo::tools
