// The command-line conventions every `trevanqo` command follows, from one
// table of options per command:
//
//   -h, --help        the command's full usage on stdout, wrapped to 80
//                     columns, exit status 0;
//   a bad argument    one line on stderr naming the argument and why, then
//                     "Try 'trevanqo COMMAND --help' for more information.",
//                     exit status 2.
//
// Options take their value as the next argument or after "=" (--format=xml,
// and for short names -fxml). "--" ends the options. Since a southern
// latitude or a western longitude is an operand, "-" alone and a "-"
// followed by a digit or "." are operands, never options.
//
// The tables are plain data, so that other code (the manual pages' check,
// shell completion) can read every command's options through command.h.
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trevanqo::tools {

struct Option {
    std::string_view long_name;   // without the leading "--"
    char short_name = 0;          // 0 when it has none
    std::string_view value_name;  // empty for an option that takes no value
    std::string_view help;        // what it does (wrapped by usage_text)
    // The values shell completion offers for it, separated by spaces
    // ("json xml gpx"); empty when any value goes (a number, a path).
    std::string_view values = {};
};

// What `trevanqo COMMAND --help` prints: "usage: trevanqo " + synopsis,
// the description, then every option (-h/--help included) with its help.
struct Usage {
    std::string_view command;      // "decode"; empty for the program itself
    std::string_view synopsis;     // "decode [OPTIONS] [FILE | -]"
    std::string_view description;  // lines of text, each ended by "\n"
    std::span<const Option> options;
};

// Two tables as one, for a command that adds its own options to a shared
// set (tools/source_options.h).
template <std::size_t N, std::size_t M>
constexpr std::array<Option, N + M> join_options(const std::array<Option, N>& a, const std::array<Option, M>& b) {
    std::array<Option, N + M> all{};
    for (std::size_t i = 0; i < N; ++i) all[i] = a[i];
    for (std::size_t i = 0; i < M; ++i) all[N + i] = b[i];
    return all;
}

// The option every command has, and the parser answers itself.
inline constexpr Option HELP_OPTION{"help", 'h', "", "print this help and exit"};

// The options a command was given, in the order given.
class Arguments {
public:
    struct Given {
        const Option* option;
        std::string_view value;  // empty for an option without a value
    };

    bool has(std::string_view long_name) const;
    // The value of the last occurrence.
    std::optional<std::string_view> value(std::string_view long_name) const;
    const std::vector<Given>& given() const { return given_; }
    const std::vector<std::string_view>& operands() const { return operands_; }

private:
    friend std::optional<Arguments> parse_arguments(const Usage&, std::span<char* const>, int&);
    std::vector<Given> given_;
    std::vector<std::string_view> operands_;
};

// Parses `args` (the arguments after the command's name) against the
// usage's table. Empty when the command must not run: then `exit_status`
// is 0 after printing the help, or 2 after reporting a bad argument.
std::optional<Arguments> parse_arguments(const Usage& usage, std::span<char* const> args, int& exit_status);

// The full usage text, no line wider than USAGE_COLUMNS (a word longer
// than a line stands alone).
inline constexpr std::size_t USAGE_COLUMNS = 80;
std::string usage_text(const Usage& usage);

// Reports a bad argument the conventional way and returns 2, for the
// checks a command makes on the values itself:
//   "trevanqo decode: --format gpz: must be json, xml or gpx"
//   "Try 'trevanqo decode --help' for more information."
// `argument` is the argument as written (with its value where it has one).
int bad_argument(const Usage& usage, std::string_view argument, std::string_view why);

// "--name VALUE", as bad_argument names an option with its value.
std::string option_with_value(std::string_view long_name, std::string_view value);

// The prefix of the command's messages on stderr: "trevanqo decode: ".
std::string message_prefix(const Usage& usage);

}  // namespace trevanqo::tools
