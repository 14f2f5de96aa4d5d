#include "tools/serve/daemon_request.h"

#include <json-glib/json-glib.h>

#include <cctype>

namespace trevanqo::tools::serve {

namespace {

// The parser of one argument, freed with it.
struct ParsedObject {
    JsonParser* parser = json_parser_new_immutable();
    ~ParsedObject() { g_object_unref(parser); }
};

std::optional<bool> boolean_member(JsonObject* object, const char* name, bool& wrong_type) {
    JsonNode* node = json_object_get_member(object, name);
    if (node == nullptr) return std::nullopt;
    if (json_node_get_value_type(node) != G_TYPE_BOOLEAN) {
        wrong_type = true;
        return std::nullopt;
    }
    return json_node_get_boolean(node) != FALSE;
}

// ?WATCH={...}'s argument; an Error when it is no JSON object.
Request read_watch(std::string_view argument) {
    if (argument.empty()) return WatchRequest{};
    ParsedObject parsed;
    GError* error = nullptr;
    if (!json_parser_load_from_data(parsed.parser, argument.data(), static_cast<gssize>(argument.size()), &error)) {
        std::string message = std::string("Invalid WATCH: ") + error->message;
        g_error_free(error);
        return Request(std::in_place_type<RequestError>, message);
    }
    JsonNode* root = json_parser_get_root(parsed.parser);
    if (root == nullptr || !JSON_NODE_HOLDS_OBJECT(root)) return Request(std::in_place_type<RequestError>, "Invalid WATCH: not a JSON object");
    JsonObject* object = json_node_get_object(root);

    WatchRequest watch;
    bool wrong_type = false;
    watch.enable = boolean_member(object, "enable", wrong_type);
    watch.json = boolean_member(object, "json", wrong_type);
    watch.nmea = boolean_member(object, "nmea", wrong_type);
    if (JsonNode* raw = json_object_get_member(object, "raw")) {
        if (json_node_get_value_type(raw) == G_TYPE_INT64) watch.raw = static_cast<int>(json_node_get_int(raw));
        else wrong_type = true;
    }
    if (wrong_type) return Request(std::in_place_type<RequestError>, "Invalid WATCH: a member has the wrong type");
    return watch;
}

bool is_name_char(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

Request unrecognized(std::string_view what) {
    return Request(std::in_place_type<RequestError>, "Unrecognized request '" + std::string(what) + "'");
}

Request request_named(std::string_view name, std::string_view argument) {
    if (name == "WATCH") return read_watch(argument);
    if (name == "POLL") return Request(std::in_place_type<PollRequest>);
    if (name == "DEVICES") return Request(std::in_place_type<DevicesRequest>);
    if (name == "VERSION") return Request(std::in_place_type<VersionRequest>);
    return unrecognized(name);
}

}  // namespace

std::vector<Request> parse_request_line(std::string_view line) {
    std::vector<Request> requests;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    std::size_t at = 0;
    while (at < line.size()) {
        // Separators and blanks between commands are ignored.
        if (line[at] == ';' || line[at] == ' ' || line[at] == '\t') {
            ++at;
            continue;
        }
        if (line[at] != '?') {
            requests.push_back(unrecognized(line.substr(at)));
            return requests;
        }
        std::size_t name_end = at + 1;
        while (name_end < line.size() && is_name_char(line[name_end])) ++name_end;
        const std::string_view name = line.substr(at + 1, name_end - at - 1);

        // The argument runs from '=' to the ';' that ends the command, or
        // to the end of the line.
        std::string_view argument;
        std::size_t next = name_end;
        if (next < line.size() && line[next] == '=') {
            const std::size_t start = next + 1;
            std::size_t end = line.find(';', start);
            if (end == std::string_view::npos) end = line.size();
            argument = line.substr(start, end - start);
            next = end;
        }

        requests.push_back(request_named(name, argument));
        at = next;
    }
    return requests;
}

}  // namespace trevanqo::tools::serve
