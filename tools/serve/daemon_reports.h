// The JSON objects the server sends, one line each, ended by CR LF as the
// GPS daemon ends them. Written directly: each is a few fixed members, and
// a report goes to every watching client, so it is formatted once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "nmea/epoch.h"

namespace trevanqo::tools::serve {

// The protocol version this server speaks: the one that Debian 12's GPS
// daemon (3.22) announces, which its clients check.
inline constexpr int PROTOCOL_MAJOR = 3;
inline constexpr int PROTOCOL_MINOR = 14;

// The reports of a receiver's cycle (nmea/epoch.h).
using Fix = nmea::Fix;
using Sky = nmea::Sky;
using Gst = nmea::ErrorStatistics;

// What ?POLL lists: the last report of each kind, null for none yet.
struct LastReports {
    const Fix* tpv = nullptr;
    const Sky* sky = nullptr;
    const Gst* gst = nullptr;
};

struct WatchState {
    bool enable = false;
    bool json = false;
    bool nmea = false;
    int raw = 0;  // 1 and 2 ask for the receiver's text, as nmea does here
    bool pps = false;     // asked for, and echoed; this server has no PPS to report
    bool timing = false;
    std::string device;   // the one device watched; empty: all of them
};

// The receiver's port as DEVICES and DEVICE describe it.
struct DeviceInfo {
    std::string path;       // empty: no device yet
    std::string activated;  // when it was opened, ISO 8601 UTC
    int bps = 4800;
    char parity = 'N';      // N, E, O, M or S
    int stopbits = 1;       // 1 or 2 (1.5 is written as 1, as the protocol's integer has it)
    double cycle = 1.0;     // seconds between the receiver's reports
};

std::string version_report(std::string_view release);
// TPV, SKY and GST as the daemon writes them: a member for each quantity
// known, none for the unknown ones, with the daemon's decimals.
std::string tpv_report(std::string_view device, const Fix& fix);
std::string sky_report(std::string_view device, const Sky& sky);
std::string gst_report(std::string_view device, const Gst& gst);
// Each without its line end, appended to `out`.
void append_tpv(std::string& out, std::string_view device, const Fix& fix);
void append_sky(std::string& out, std::string_view device, const Sky& sky);
void append_gst(std::string& out, std::string_view device, const Gst& gst);
// The same written at `at`, which has room for the report's most
// characters (report_size_max); each returns the end of what it wrote. A
// report is bounded by its members, so a writer of many reports checks
// its room once per report and not once per character.
char* write_tpv(char* at, std::string_view device, const Fix& fix);
char* write_sky(char* at, std::string_view device, const Sky& sky);
char* write_gst(char* at, std::string_view device, const Gst& gst);
std::size_t report_size_max(std::string_view device, const Fix& fix);
std::size_t report_size_max(std::string_view device, const Sky& sky);
std::size_t report_size_max(std::string_view device, const Gst& gst);
// "YYYY-MM-DDThh:mm:ss.sssZ" for seconds since 1970 UTC, to the millisecond.
void append_iso_time(std::string& out, double unix_seconds);
std::string watch_report(const WatchState& watch);
// The one device. With no path yet (a replay that waits for its first
// watch has no port), there is no device: an empty list, and POLL counts
// no active device.
std::string devices_report(const DeviceInfo& device);
// The DEVICE object alone, the answer to ?DEVICE; (a device with a path).
std::string device_report(const DeviceInfo& device);
std::string poll_report(std::string_view time, std::string_view device, const LastReports& last);
std::string error_report(std::string_view message);

// Appends `text` as a JSON string (quotes and escapes included). The
// result is valid UTF-8 whatever `text` holds, since a client's bytes are
// echoed in ERROR replies: control characters are escaped, and a byte
// that does not belong to a well-formed UTF-8 sequence (an overlong form,
// a surrogate such as json-glib's decoding of a lone \ud800, a cut
// sequence) becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

}  // namespace trevanqo::tools::serve
