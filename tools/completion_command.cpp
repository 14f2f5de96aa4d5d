// trevanqo completion bash: prints the shell completion script. The build
// runs it to make the installed completion file.
#include <cstdio>

#include "tools/bash_completion.h"
#include "tools/command.h"
#include "tools/standard_output.h"

namespace trevanqo::tools {

namespace {

const Usage USAGE{"completion", "completion bash",
                  "Prints the bash completion script for trevanqo, made from every command's options;\n"
                  "installed as share/bash-completion/completions/trevanqo. Try it with\n"
                  "  source <(trevanqo completion bash)\n",
                  {}};

// Usage errors leave before the script is built. The operand count is settled first, none and then
// more than one, so front() below is read only when exactly one operand is there.
int completion_main(std::span<char* const> args) {
    int status = 0;
    const auto parsed = parse_arguments(USAGE, args, status);
    if (!parsed) return status;
    if (parsed->operands().empty()) return bad_argument(USAGE, "SHELL", "missing (bash is the one supported)");
    if (parsed->operands().size() > 1) return bad_argument(USAGE, parsed->operands()[1], "unexpected operand");
    if (parsed->operands().front() != "bash")
        return bad_argument(USAGE, parsed->operands().front(), "unsupported shell (bash is the one supported)");
    const std::string script = bash_completion_script(program_usage(), all_commands());
    // The script goes out by length, in one write. finish_output() comes after it, and its result
    // is the command's exit status.
    std::fwrite(script.data(), 1, script.size(), stdout);
    return finish_output(USAGE);
}

// Defined after USAGE because Command keeps a pointer to its usage; both are static objects, so
// that pointer stays good while the program runs.
const Command completion_command{"completion", "print the bash completion script", USAGE, &completion_main};

}  // namespace

}  // namespace trevanqo::tools
