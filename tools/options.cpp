/*
 * Sorts a command's arguments into options and operands against its table, and builds the help and
 * error texts that go with them. parse_arguments walks the arguments once, finds each option
 * through find_long or find_short, and either returns an Arguments or has bad_argument report the
 * problem and sets the exit status. usage_text lays out the same table, wrapping every help text
 * with append_wrapped. An Arguments holds only pointers and views, so the table and the argument
 * strings must outlive it.
 */
#include "tools/options.h"

#include <algorithm>

#include "tools/standard_output.h"
#include "tools/visible_bytes.h"

namespace trevanqo::tools {

namespace {

// The built-in help is looked up before the table, so no entry can replace it. Callers get its own
// address back, which parse_arguments compares to recognise a help request.
const Option* find_long(const Usage& usage, std::string_view name) {
    if (name == HELP_OPTION.long_name) return &HELP_OPTION;
    for (const Option& o : usage.options)
        if (o.long_name == name) return &o;
    return nullptr;
}

const Option* find_short(const Usage& usage, char name) {
    if (name == HELP_OPTION.short_name) return &HELP_OPTION;
    // Entries without a short name hold 0, and the first test keeps them from ever matching.
    for (const Option& o : usage.options)
        if (o.short_name != 0 && o.short_name == name) return &o;
    return nullptr;
}

// An empty argument is an operand too. "-33.9" and "-.5" are operands by their second character,
// while "--5" is not, as its second character is another dash. A short option named by a digit
// could therefore never be reached.
bool is_operand(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') return true;
    const char c = arg[1];
    return (c >= '0' && c <= '9') || c == '.';
}

// The option's name as the user typed it, for messages: "--format=xml" with length 8 gives
// "--format". A length of npos, when there was no "=", keeps the whole argument.
std::string_view dashed(std::string_view arg, std::size_t length) { return arg.substr(0, length); }

}  // namespace

bool Arguments::has(std::string_view long_name) const {
    return std::any_of(given_.begin(), given_.end(), [&](const Given& g) { return g.option->long_name == long_name; });
}

std::optional<std::string_view> Arguments::value(std::string_view long_name) const {
    // Walks backwards so that a repeated option's last value wins. An option given without a value
    // yields an empty view, which differs from the nullopt of one not given.
    for (auto it = given_.rbegin(); it != given_.rend(); ++it)
        if (it->option->long_name == long_name) return it->value;
    return std::nullopt;
}

std::string message_prefix(const Usage& usage) {
    std::string prefix = "trevanqo";
    if (!usage.command.empty()) {
        prefix += ' ';
        prefix += usage.command;
    }
    return prefix + ": ";
}

std::string option_with_value(std::string_view long_name, std::string_view value) {
    std::string text = "--";
    text += long_name;
    text += ' ';
    text += value;
    return text;
}

namespace {

// `paragraph` (no line end inside) in lines of at most USAGE_COLUMNS,
// the first starting after `first` (already in `text`), the others after
// `indent` spaces; broken at spaces.
void append_wrapped(std::string& text, std::size_t first, std::string_view paragraph, std::size_t indent) {
    // Columns are counted in bytes, so text beyond ASCII breaks earlier than its width on screen
    // needs.
    std::size_t column = first;
    // True at first even though text may precede: the first word follows it directly, with no
    // space and no break, however long it is.
    bool line_start = true;
    while (!paragraph.empty()) {
        const std::size_t space = paragraph.find(' ');
        const std::string_view word = paragraph.substr(0, space);
        paragraph.remove_prefix(space == std::string_view::npos ? paragraph.size() : space + 1);
        // Runs of spaces give empty words; skipping them leaves single spaces in the output.
        if (word.empty()) continue;
        // The 1 is the space before the word: at column 77 a word of two characters fills the line
        // to 80 and stays, one of three would reach 81 and moves down.
        if (!line_start && column + 1 + word.size() > USAGE_COLUMNS) {
            text += '\n';
            text.append(indent, ' ');
            column = indent;
            line_start = true;
        }
        if (!line_start) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        line_start = false;
    }
    text += '\n';
}

// `lines` (each ended by "\n") wrapped anew. Lines that start at the
// margin run together into paragraphs; a blank line ends one. An indented
// line starts a list's entry ("  FROM, TO  lat,lon..."), whose text runs on
// through the lines indented to it, and continues under it.
void append_wrapped_lines(std::string& text, std::string_view lines) {
    std::string head, body;  // of the paragraph or entry being gathered
    std::size_t indent = 0;
    auto flush = [&] {
        // Without this return, a flush with nothing gathered would still add append_wrapped's line
        // end, and blank lines would double.
        if (head.empty() && body.empty()) return;
        text += head;
        append_wrapped(text, head.size(), body, indent);
        head.clear();
        body.clear();
        indent = 0;
    };
    auto gather = [&](std::string_view words) {
        if (!body.empty()) body += ' ';
        body += words;
    };
    while (!lines.empty()) {
        const std::size_t lf = lines.find('\n');
        const std::string_view line = lines.substr(0, lf);
        lines.remove_prefix(lf == std::string_view::npos ? lines.size() : lf + 1);
        // A blank line has no such character, and the npos is cut down to the line's size, which
        // the next test takes as the sign of a blank line.
        const std::size_t lead = std::min(line.find_first_not_of(' '), line.size());
        if (lead == line.size()) {
            flush();
            text += '\n';
        } else if (lead == indent && (lead == 0 || !head.empty())) {
            gather(line.substr(lead));  // the paragraph or the entry goes on
        } else {
            flush();
            // In "  FROM, TO  lat" the search starts at 2, finds the gap at 10, and the text
            // begins at 12: the first 12 characters become the head, and lines indented by 12
            // continue the entry. Without a gap the head is just the leading spaces.
            const std::size_t gap = lead == 0 ? std::string_view::npos : line.find("  ", lead);
            indent = gap == std::string_view::npos ? lead : std::min(line.find_first_not_of(' ', gap), line.size());
            head = std::string(line.substr(0, indent));
            gather(line.substr(indent));
        }
    }
    // The last paragraph may have no blank line after it to flush it.
    flush();
}

}  // namespace

std::string usage_text(const Usage& usage) {
    std::string text = "usage: trevanqo ";
    text += usage.synopsis;
    text += '\n';
    append_wrapped_lines(text, usage.description);
    text += "\noptions:\n";
    auto add = [&](const Option& o) {
        std::string left = "  ";
        // Four spaces stand in for "-x, " so that the long names line up.
        left += o.short_name ? std::string{'-', o.short_name, ','} + ' ' : std::string("    ");
        left += "--";
        left += o.long_name;
        if (!o.value_name.empty()) {
            left += ' ';
            left += o.value_name;
        }
        constexpr std::size_t HELP_COLUMN = 30;
        // At least two spaces part the names from the help. A left side of 21 characters is padded
        // to 30; one of 29 grows to 31, so its help starts one column further right, but its later
        // lines still start at 30.
        left.resize(std::max(HELP_COLUMN, left.size() + 2), ' ');
        text += left;
        append_wrapped(text, left.size(), o.help, HELP_COLUMN);
    };
    for (const Option& o : usage.options) add(o);
    add(HELP_OPTION);
    return text;
}

int bad_argument(const Usage& usage, std::string_view argument, std::string_view why) {
    std::string text = message_prefix(usage);
    append_visible(text, argument);  // an argument may carry escape sequences too
    text += ": ";
    text += why;
    text += "\nTry 'trevanqo ";
    if (!usage.command.empty()) {
        text += usage.command;
        text += ' ';
    }
    text += "--help' for more information.\n";
    // The whole message goes out in one call, and the returned 2 lets a caller pass it straight on
    // as its exit status.
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 2;
}

std::optional<Arguments> parse_arguments(const Usage& usage, std::span<char* const> args, int& exit_status) {
    Arguments parsed;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // The flag is tested first, so after "--" everything is an operand, even a second "--".
        if (options_ended || is_operand(arg)) {
            parsed.operands_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        const Option* option = nullptr;
        std::optional<std::string_view> attached;  // a value in the same argument
        std::string_view name_as_written;
        if (arg.starts_with("--")) {
            // Only the first "=" splits, so a value may contain more of them. In "--format=xml" it
            // is at 8 and the name is the 6 characters from 2. "--format=" attaches an empty
            // value, which still counts as given.
            const std::size_t equals = arg.find('=');
            name_as_written = dashed(arg, equals);
            option = find_long(usage, arg.substr(2, equals == std::string_view::npos ? std::string_view::npos
                                                                                      : equals - 2));
            if (equals != std::string_view::npos) attached = arg.substr(equals + 1);
        } else {
            name_as_written = dashed(arg, 2);
            option = find_short(usage, arg[1]);
            // The rest of a short option's argument is its value, "=" included. Short options
            // cannot be bundled: "-ab" is option a with the value "b".
            if (arg.size() > 2) attached = arg.substr(2);
        }
        if (!option) {
            exit_status = bad_argument(usage, name_as_written, "unknown option");
            return std::nullopt;
        }
        // Help is answered at once, before later arguments are looked at. "--help=x" passes by
        // here and is refused below, since help takes no value.
        if (option == &HELP_OPTION && !attached) {
            const std::string text = usage_text(usage);
            std::fwrite(text.data(), 1, text.size(), stdout);
            exit_status = finish_output(usage);
            return std::nullopt;
        }
        std::string_view value;
        if (option->value_name.empty()) {
            if (attached) {
                exit_status = bad_argument(usage, arg, "takes no value");
                return std::nullopt;
            }
        } else if (attached) {
            value = *attached;
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, even "--" or another option's
            // name; advancing i keeps it from being parsed again.
            value = args[++i];
        } else {
            exit_status = bad_argument(usage, name_as_written, "needs a value (" + std::string(option->value_name) + ")");
            return std::nullopt;
        }
        parsed.given_.push_back({option, value});
    }
    exit_status = 0;
    return parsed;
}

}  // namespace trevanqo::tools
