// trevanqo typeinfo: the type library as text, as an object viewer shows it.
#include <cstdio>

#include "component/type_library.h"
#include "tools/command.h"
#include "tools/standard_output.h"

namespace trevanqo::tools {

namespace {

const Usage USAGE{"typeinfo", "typeinfo",
                  "Prints the type library (its classes, interfaces, members and identifiers) as text,\n"
                  "as an object viewer shows it.\n",
                  {}};

// Operands are refused before any text is produced, so a wrong call leaves stdout empty. The
// result of fwrite is not looked at here: a failed write sets the stream's error flag, which
// finish_output checks after flushing and turns into exit status 1.
int typeinfo_main(std::span<char* const> args) {
    int status = 0;
    const auto parsed = parse_arguments(USAGE, args, status);
    if (!parsed) return status;
    if (!parsed->operands().empty()) return bad_argument(USAGE, parsed->operands().front(), "takes no operands");
    std::string text = type_library_text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return finish_output(USAGE);
}

const Command typeinfo_command{"typeinfo", "print the type library", USAGE, &typeinfo_main};

}  // namespace

}  // namespace trevanqo::tools
