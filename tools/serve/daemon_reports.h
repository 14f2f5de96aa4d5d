// The JSON objects the server sends, one line each, ended by CR LF as the
// GPS daemon ends them. Written directly: each is a few fixed members, and
// a report goes to every watching client, so it is formatted once.
#pragma once

#include <string>
#include <string_view>

namespace trevanqo::tools::serve {

// The protocol version this server speaks: the one that Debian 12's GPS
// daemon (3.22) announces, which its clients check.
inline constexpr int PROTOCOL_MAJOR = 3;
inline constexpr int PROTOCOL_MINOR = 14;

// One time-position-velocity report.
struct Fix {
    int mode = 1;       // 1 no fix, 2 a two-dimensional fix
    std::string time;   // ISO 8601 UTC with milliseconds; empty: none
    double latitude = 0, longitude = 0;  // degrees, north and east positive
    double speed = 0;   // metres per second
    double track = 0;   // degrees from true north
};

struct WatchState {
    bool enable = false;
    bool json = false;
    bool nmea = false;
    int raw = 0;  // 1 and 2 ask for the receiver's text, as nmea does here
};

std::string version_report(std::string_view release);
std::string tpv_report(std::string_view device, const Fix& fix);
std::string watch_report(const WatchState& watch);
// The one device: its path (the receiver's port as the server names it)
// and when it was activated. With no path yet (a replay that waits for its
// first watch has no port), there is no device: an empty list, and POLL
// counts no active device.
std::string devices_report(std::string_view device, std::string_view activated);
std::string poll_report(std::string_view time, std::string_view device, const Fix* last);
std::string error_report(std::string_view message);

// Appends `text` as a JSON string (quotes and escapes included).
void append_json_string(std::string& out, std::string_view text);

}  // namespace trevanqo::tools::serve
