// The commands a GPS daemon client sends, cut from what it has sent so far.
//
// A command is "?NAME;" or "?NAME={json}", and ends at its ';', at the
// closing brace of its object (a ';' after it is part of it), or at a line
// end, whichever comes first; a ';' or a brace inside a JSON string ends
// nothing. Some client libraries send no line end at all, so a command is
// answered as soon as it has ended, not when a line has. Blanks, line ends
// and stray ';' between commands are skipped.
//
// The server answers VERSION, WATCH, POLL, DEVICES and DEVICE; any other
// name, text that is no command, and an argument that is not a JSON object
// of the right members become an Error with the text of the protocol's
// ERROR object. The JSON is read with json-glib.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trevanqo::tools::serve {

// ?WATCH: each member is present only when the client gave it. A WATCH
// with an object argument enables the watch unless it says otherwise, as
// the protocol has it, and sets pps and timing (false unless given), as
// the GPS daemon does; a bare ?WATCH; only asks how the watch stands.
struct WatchRequest {
    std::optional<bool> enable;
    std::optional<bool> json;
    std::optional<bool> nmea;
    std::optional<int> raw;  // 1 and 2 ask for the receiver's text, as nmea does here
    std::optional<bool> pps;
    std::optional<bool> timing;
    std::optional<std::string> device;  // watch only this device
};
struct PollRequest {};
struct DevicesRequest {};
// ?DEVICE; asks for the device; ?DEVICE={...} asks to change it.
struct DeviceRequest {
    bool change = false;
    std::optional<std::string> path;
};
struct VersionRequest {};
struct RequestError {
    std::string message;
};

using Request =
    std::variant<WatchRequest, PollRequest, DevicesRequest, DeviceRequest, VersionRequest, RequestError>;

// The first command of `input`: how many bytes it took (the blanks and
// separators before it included) and what it asks. Nothing while it has
// not ended yet; `length` without a request when only blanks and
// separators were there.
struct CutCommand {
    std::size_t length = 0;
    std::optional<Request> request;
};
std::optional<CutCommand> cut_command(std::string_view input);

// The commands of one whole line (its end ends the last command), in order.
std::vector<Request> parse_request_line(std::string_view line);

}  // namespace trevanqo::tools::serve
