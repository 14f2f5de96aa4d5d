// Fuzz target: the GPS daemon protocol's request parser of `trevanqo serve`.
//
// Input layout: first byte 0: the rest is one client line, parsed as it
// is. Otherwise each further byte picks a command from a table (its low
// three bits) and a separator (its next two), and the line of those
// commands (with CR LF when the first byte is odd) is parsed.
//
// What must hold: a raw line gives at most one request per place where
// a command can end (a ";", a closing brace, a line end) plus one, each
// error with a message; a line of blanks and separators (before its
// CR LF) gives none.
// A built line gives exactly the commands it was built of, in order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/invariant.h"
#include "tools/serve/daemon_request.h"

const char* const trevanqo::fuzzing::target_name = "daemon_request";

namespace {

using namespace trevanqo::tools::serve;
using trevanqo::fuzzing::check;

struct Command {
    std::string_view text;
    std::size_t kind;  // the index of its Request alternative
};
// The indices of Request's alternatives.
constexpr std::size_t WATCH = 0, POLL = 1, DEVICES = 2, DEVICE = 3, VERSION = 4, ERROR = 5;
// A command ends at its ";" or at its object's closing brace, so each
// object here is closed: an open one would take in the commands after it.
constexpr Command COMMANDS[] = {
    {"?POLL", POLL},
    {"?DEVICES", DEVICES},
    {"?VERSION", VERSION},
    {"?WATCH={\"enable\":true,\"json\":true}", WATCH},
    {"?WATCH={\"nmea\":true,\"raw\":1}", WATCH},
    {"?DEVICE", DEVICE},
    {"?WATCH={\"enable\":tru}", ERROR},
    {"?NOSUCH", ERROR},
};
constexpr std::string_view SEPARATORS[] = {";", "; ", ";\t", " ;"};

void check_raw(std::string_view line) {
    const std::vector<Request> requests = parse_request_line(line);
    std::size_t ends = 0;
    bool only_blanks = true;  // before the line's end
    std::string_view body = line;
    while (!body.empty() && (body.back() == '\r' || body.back() == '\n')) body.remove_suffix(1);
    for (char c : body) {
        ends += c == ';' || c == '}' || c == '\n' || c == '\r';
        only_blanks = only_blanks && (c == ';' || c == ' ' || c == '\t');
    }
    check(requests.size() <= ends + 1, "more requests than places where a command ends");
    check(!only_blanks || requests.empty(), "a request from blanks and separators");
    for (const Request& r : requests)
        if (const auto* e = std::get_if<RequestError>(&r)) check(!e->message.empty(), "an error without a message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] == 0) {
        check_raw(rest);
        return 0;
    }
    std::string line;
    std::vector<std::size_t> kinds;
    for (unsigned char byte : rest) {
        const Command& c = COMMANDS[byte & 7];
        line += c.text;
        line += SEPARATORS[(byte >> 3) & 3];
        kinds.push_back(c.kind);
    }
    if (data[0] & 1) line += "\r\n";  // as a client ends its line
    const std::vector<Request> requests = parse_request_line(line);
    check(requests.size() == kinds.size(), "a built line gives another number of requests");
    for (std::size_t i = 0; i < kinds.size() && i < requests.size(); ++i)
        check(requests[i].index() == kinds[i], "a built line's command parsed as another");
    check_raw(line);
    return 0;
}
