// The commands a GPS daemon client sends, read from one request line.
//
// A line holds one or more commands, each "?NAME;" or "?NAME={json};"
// (the ';' may be missing at the end of the line). The server answers
// VERSION, WATCH, POLL and DEVICES; any other name, a malformed line and
// an argument that is not a JSON object become an Error with the text of
// the protocol's ERROR object. The JSON is read with json-glib.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trevanqo::tools::serve {

// ?WATCH: each member is present only when the client gave it.
struct WatchRequest {
    std::optional<bool> enable;
    std::optional<bool> json;
    std::optional<bool> nmea;
    std::optional<int> raw;  // 1 and 2 ask for the receiver's text, as nmea does here
};
struct PollRequest {};
struct DevicesRequest {};
struct VersionRequest {};
struct RequestError {
    std::string message;
};

using Request = std::variant<WatchRequest, PollRequest, DevicesRequest, VersionRequest, RequestError>;

// The commands of `line` (without its line end), in order.
std::vector<Request> parse_request_line(std::string_view line);

}  // namespace trevanqo::tools::serve
