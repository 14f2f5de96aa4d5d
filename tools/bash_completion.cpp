/*
 * Builds a bash script as one string by joining fixed shell text with word lists made from the
 * option tables. The script first finds the command on the line, then picks that command's words,
 * and last decides between an option's listed values, file names and the words. Table text goes
 * into single-quoted shell strings as it is, so names and values must not contain a single quote.
 */
#include "tools/bash_completion.h"

namespace trevanqo::tools {

namespace {

// Every spelling of the table's options, and of -h/--help: "--port -p ...".
std::string option_words(const Usage& usage) {
    std::string words;
    auto add = [&](const Option& o) {
        words += " --";
        words += o.long_name;
        if (o.short_name) words += std::string(" -") + o.short_name;
    };
    for (const Option& o : usage.options) add(o);
    add(HELP_OPTION);
    // Drops the leading space. The help option is added for every table, so the string is not
    // empty here.
    return words.substr(1);
}

// The spellings of the options that take a value, as a case pattern:
// "--port|-p|--device|-d". Empty when there are none.
std::string valued_options(const Usage& usage) {
    std::string pattern;
    for (const Option& o : usage.options) {
        // An option without a value name is a plain switch.
        if (o.value_name.empty()) continue;
        pattern += "|--";
        pattern += o.long_name;
        if (o.short_name) pattern += std::string("|-") + o.short_name;
    }
    // The test is needed because substr(1) throws on an empty string.
    return pattern.empty() ? pattern : pattern.substr(1);
}

// The case patterns that complete the values of the command's options
// with values of their own: "        \"decode --format\"|\"decode -f\") values='json xml gpx' ;;".
std::string value_cases(const Command& command) {
    // Keyed by command and option together, so two commands can give the same option different
    // values.
    std::string cases;
    for (const Option& o : command.usage->options) {
        if (o.values.empty()) continue;
        cases += "        \"";
        cases += command.name;
        cases += " --";
        cases += o.long_name;
        cases += '"';
        if (o.short_name) {
            cases += "|\"";
            cases += command.name;
            cases += " -";
            cases += o.short_name;
            cases += '"';
        }
        cases += ") values='";
        cases += o.values;
        cases += "' ;;\n";
    }
    return cases;
}

}  // namespace

std::string bash_completion_script(const Usage& program, std::span<const Command* const> commands) {
    std::string names;
    for (const Command* c : commands) {
        names += ' ';
        names += c->name;
    }
    // The loop stops before the word at the cursor. While the command itself is being typed,
    // `command` stays empty and the '' case offers the command names.
    std::string s =
        "# bash completion for trevanqo, written by `trevanqo completion bash` from the\n"
        "# commands' option tables.\n"
        "_trevanqo() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local command='' words='' valued='' i\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case ${COMP_WORDS[i]} in\n"
        "            -*) ;;\n"
        "            *) command=${COMP_WORDS[i]}; break ;;\n"
        "        esac\n"
        "    done\n"
        "    case $command in\n"
        "        '') words='" + names.substr(names.empty() ? 0 : 1) + " " + option_words(program) + "' ;;\n";
    for (const Command* c : commands) {
        s += "        ";
        s += c->name;
        s += ") words='" + option_words(*c->usage) + "'";
        const std::string valued = valued_options(*c->usage);
        // Left out when no option takes a value; `valued` then stays empty and the script skips
        // that test.
        if (!valued.empty()) s += "; valued='" + valued + "'";
        s += " ;;\n";
    }
    s += "        *) return ;;\n"
         "    esac\n"
         "    # An option's value from its list; other values, and operands: file names\n"
         "    # (complete -o default).\n"
         "    local values=''\n"
         "    case \"$command $prev\" in\n";
    for (const Command* c : commands) s += value_cases(*c);
    // The order matters: listed values come before the general rule for valued options. The bars
    // around both strings make the match whole: "|-p|" is found in "|--port|-p|", but "|--po|" is
    // not. An empty COMPREPLY lets bash fall back to file names.
    s += "    esac\n"
         "    if [[ -n $values ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$values\" -- \"$cur\"))\n"
         "        return\n"
         "    fi\n"
         "    if [[ -n $valued && \"|$valued|\" == *\"|$prev|\"* ]]; then\n"
         "        COMPREPLY=()\n"
         "        return\n"
         "    fi\n"
         "    if [[ $cur == -* || -z $command ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
         "    else\n"
         "        COMPREPLY=()\n"
         "    fi\n"
         "}\n"
         "complete -o default -F _trevanqo trevanqo\n";
    return s;
}

}  // namespace trevanqo::tools
