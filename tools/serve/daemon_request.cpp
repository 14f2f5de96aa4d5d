#include "tools/serve/daemon_request.h"

#include <json-glib/json-glib.h>

#include <cctype>
#include <memory>

namespace trevanqo::tools::serve {

namespace {

// json-glib's objects, each freed with its owner: a request that is
// refused half-way leaves nothing behind.
struct UnrefObject {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct FreeError {
    void operator()(GError* error) const { g_error_free(error); }
};
using ParserPtr = std::unique_ptr<JsonParser, UnrefObject>;
using ErrorPtr = std::unique_ptr<GError, FreeError>;

Request error(std::string message) { return RequestError{std::move(message)}; }

// The argument of `command` as a JSON object, read by `parser`; an Error
// ("Invalid WATCH: ...") when it is none.
std::variant<JsonObject*, RequestError> object_argument(JsonParser* parser, std::string_view command,
                                                        std::string_view argument) {
    const std::string invalid = "Invalid " + std::string(command) + ": ";
    GError* raw_error = nullptr;
    if (!json_parser_load_from_data(parser, argument.data(), static_cast<gssize>(argument.size()), &raw_error)) {
        ErrorPtr failure(raw_error);
        return RequestError{invalid + failure->message};
    }
    JsonNode* root = json_parser_get_root(parser);
    if (root == nullptr || !JSON_NODE_HOLDS_OBJECT(root)) return RequestError{invalid + "not a JSON object"};
    return json_node_get_object(root);
}

// Reads the members of one object, noting any of the wrong type.
class Members {
public:
    explicit Members(JsonObject* object) : object_(object) {}

    std::optional<bool> boolean(const char* name) { return value<bool>(name, G_TYPE_BOOLEAN); }
    std::optional<int> integer(const char* name) { return value<int>(name, G_TYPE_INT64); }
    std::optional<std::string> string(const char* name) { return value<std::string>(name, G_TYPE_STRING); }
    bool wrong_type() const { return wrong_type_; }

private:
    template <typename T>
    std::optional<T> value(const char* name, GType type) {
        JsonNode* node = json_object_get_member(object_, name);
        if (node == nullptr) return std::nullopt;
        if (!JSON_NODE_HOLDS_VALUE(node) || json_node_get_value_type(node) != type) {
            wrong_type_ = true;
            return std::nullopt;
        }
        if constexpr (std::is_same_v<T, bool>) return json_node_get_boolean(node) != FALSE;
        else if constexpr (std::is_same_v<T, int>) return static_cast<int>(json_node_get_int(node));
        else return std::string(json_node_get_string(node));
    }

    JsonObject* object_;
    bool wrong_type_ = false;
};

Request read_watch(std::string_view argument) {
    if (argument.empty()) return WatchRequest{};
    ParserPtr parser(json_parser_new());
    auto object = object_argument(parser.get(), "WATCH", argument);
    if (auto* failure = std::get_if<RequestError>(&object)) return *failure;

    Members members(std::get<JsonObject*>(object));
    WatchRequest watch;
    watch.enable = members.boolean("enable").value_or(true);
    watch.json = members.boolean("json");
    watch.nmea = members.boolean("nmea");
    watch.raw = members.integer("raw");
    // As the GPS daemon has them, these two hold for one WATCH: one that
    // leaves them out turns them off.
    watch.pps = members.boolean("pps").value_or(false);
    watch.timing = members.boolean("timing").value_or(false);
    watch.device = members.string("device");
    if (members.wrong_type()) return error("Invalid WATCH: a member has the wrong type");
    return watch;
}

Request read_device(std::string_view argument) {
    if (argument.empty()) return DeviceRequest{};
    ParserPtr parser(json_parser_new());
    auto object = object_argument(parser.get(), "DEVICE", argument);
    if (auto* failure = std::get_if<RequestError>(&object)) return *failure;
    Members members(std::get<JsonObject*>(object));
    DeviceRequest device{true, members.string("path")};
    if (members.wrong_type()) return error("Invalid DEVICE: a member has the wrong type");
    return device;
}

Request request_named(std::string_view name, std::string_view argument, std::string_view whole) {
    if (name == "WATCH") return read_watch(argument);
    if (name == "DEVICE") return read_device(argument);
    if (argument.empty()) {
        if (name == "POLL") return PollRequest{};
        if (name == "DEVICES") return DevicesRequest{};
        if (name == "VERSION") return VersionRequest{};
    }
    return error("Unrecognized request '" + std::string(whole) + "'");
}

bool is_line_end(char c) { return c == '\n' || c == '\r'; }
bool is_separator(char c) { return c == ';' || c == ' ' || c == '\t' || is_line_end(c); }

// Where a JSON object that opens at `open` closes (the index of its '}'),
// or where a line end cuts it short; npos when `text` ends first. Braces
// and line ends inside strings count for nothing.
std::size_t object_end(std::string_view text, std::size_t open) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t at = open; at < text.size(); ++at) {
        const char c = text[at];
        if (is_line_end(c)) return at;  // no JSON string holds a raw line end
        if (in_string) {
            if (c == '\\') ++at;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return at;
        }
    }
    return std::string_view::npos;
}

// Where an argument that is no object ends: its ';' or line end outside a
// string; npos when `text` ends first.
std::size_t plain_end(std::string_view text, std::size_t from) {
    bool in_string = false;
    for (std::size_t at = from; at < text.size(); ++at) {
        const char c = text[at];
        if (is_line_end(c)) return at;
        if (in_string) {
            if (c == '\\') ++at;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == ';') {
            return at;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::optional<CutCommand> cut_command(std::string_view input) {
    std::size_t start = 0;
    while (start < input.size() && is_separator(input[start])) ++start;
    if (start == input.size()) return start == 0 ? std::nullopt : std::optional<CutCommand>(CutCommand{start, {}});

    // Text that is no command runs to its ';' or line end.
    if (input[start] != '?') {
        const std::size_t end = plain_end(input, start);
        if (end == std::string_view::npos) return std::nullopt;
        const std::size_t taken = input[end] == ';' ? end + 1 : end;
        const std::string shown(input.substr(start, taken - start));
        return CutCommand{taken, error("Unrecognized request '" + shown + "'")};
    }

    std::size_t name_end = start + 1;
    while (name_end < input.size() && std::isalpha(static_cast<unsigned char>(input[name_end]))) ++name_end;
    if (name_end == input.size()) return std::nullopt;
    const std::string_view name = input.substr(start + 1, name_end - start - 1);

    std::string_view argument;
    std::size_t end;  // one past the command's last byte
    if (input[name_end] == '=') {
        std::size_t from = name_end + 1;
        while (from < input.size() && (input[from] == ' ' || input[from] == '\t')) ++from;
        if (from == input.size()) return std::nullopt;
        if (input[from] == '{') {
            const std::size_t close = object_end(input, from);
            if (close == std::string_view::npos) return std::nullopt;
            end = is_line_end(input[close]) ? close : close + 1;
        } else {
            end = plain_end(input, from);
            if (end == std::string_view::npos) return std::nullopt;
        }
        argument = input.substr(from, end - from);
    } else {
        end = plain_end(input, name_end);
        if (end == std::string_view::npos) return std::nullopt;
        // "?VERSION;" and "?VERSION ;" name a command; "?VERSIONS;" and
        // "?VERSION x;" are no command of this server.
        std::string_view rest = input.substr(name_end, end - name_end);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
        if (!rest.empty()) argument = rest;
    }
    const std::size_t taken = end < input.size() && input[end] == ';' ? end + 1 : end;
    const std::string_view whole = input.substr(start, taken - start);
    if (!argument.empty() && input[name_end] != '=')
        return CutCommand{taken, error("Unrecognized request '" + std::string(whole) + "'")};
    return CutCommand{taken, request_named(name, argument, whole)};
}

std::vector<Request> parse_request_line(std::string_view line) {
    while (!line.empty() && is_line_end(line.back())) line.remove_suffix(1);
    const std::string ended = std::string(line) + '\n';
    std::vector<Request> requests;
    std::string_view rest = ended;
    while (std::optional<CutCommand> cut = cut_command(rest)) {
        if (cut->request) requests.push_back(std::move(*cut->request));
        rest.remove_prefix(cut->length);
    }
    return requests;
}

}  // namespace trevanqo::tools::serve
