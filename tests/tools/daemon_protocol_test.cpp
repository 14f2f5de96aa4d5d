// The GPS daemon protocol pieces: request lines, the TPV time, the report
// objects (read back with json-glib), and the server on the real GLib loop
// with clients of plain POSIX sockets on loopback: answers, watches,
// reports, and the clients that misbehave.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <json-glib/json-glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/glib_main_loop.h"
#include "platform/glib_source.h"
#include "tools/serve/daemon_reports.h"
#include "tools/serve/daemon_request.h"
#include "tools/serve/daemon_server.h"
#include "tools/serve/fix_time.h"

namespace trevanqo::tools::serve {
namespace {

using namespace std::chrono_literals;

// --- request lines -----------------------------------------------------------

std::string describe(const Request& request) {
    // Three states, so that a member the client left out ("-") is told from one it set to false
    // ("0").
    auto flag = [](const std::optional<bool>& v) { return v ? (*v ? "1" : "0") : "-"; };
    if (const auto* w = std::get_if<WatchRequest>(&request)) {
        std::string text = std::string("WATCH enable=") + flag(w->enable) + " json=" + flag(w->json) +
                           " nmea=" + flag(w->nmea) + " raw=" + (w->raw ? std::to_string(*w->raw) : "-");
        // Named only when one of them is true, which keeps the other rows short. Both are then
        // written: a request with just pps gives "pps=1 timing=0", so the absent timing is
        // expected as false, not as empty.
        if (w->pps.value_or(false) || w->timing.value_or(false))
            text += std::string(" pps=") + flag(w->pps) + " timing=" + flag(w->timing);
        if (w->device) text += " device=" + *w->device;
        return text;
    }
    if (const auto* d = std::get_if<DeviceRequest>(&request))
        return std::string(d->change ? "DEVICE change" : "DEVICE") + (d->path ? " path=" + *d->path : "");
    if (std::holds_alternative<PollRequest>(request)) return "POLL";
    if (std::holds_alternative<DevicesRequest>(request)) return "DEVICES";
    if (std::holds_alternative<VersionRequest>(request)) return "VERSION";
    // The last alternative is taken without a test. A new kind of request without a branch above
    // would throw std::bad_variant_access here.
    return "ERROR " + std::get<RequestError>(request).message;
}

// One input line and the describe() text of each command it should give, in order. The line member
// holds __LINE__, so a failure points at its row.
struct RequestRow {
    int line;
    const char* text;
    std::vector<std::string> parsed;
};

// The texts are whole lines with their newline already taken off, which is why an unfinished
// command can be judged here. Members that describe() does not print, such as scaled or bps, are
// there to show that they do not turn the request into an error.
const RequestRow REQUEST_ROWS[] = {
    {__LINE__, "?VERSION;", {"VERSION"}},
    {__LINE__, "?POLL;", {"POLL"}},
    {__LINE__, "?DEVICES;\r", {"DEVICES"}},
    {__LINE__, "?VERSION", {"VERSION"}},  // the last ';' may be missing
    {__LINE__, "?WATCH={\"enable\":true,\"json\":true}", {"WATCH enable=1 json=1 nmea=- raw=-"}},
    {__LINE__, "?WATCH={\"enable\":true,\"nmea\":true};", {"WATCH enable=1 json=- nmea=1 raw=-"}},
    {__LINE__, "?WATCH={\"enable\":false};", {"WATCH enable=0 json=- nmea=- raw=-"}},
    // A WATCH with an object enables unless it says otherwise; ?WATCH; alone asks.
    {__LINE__, "?WATCH={\"raw\":1,\"scaled\":true};", {"WATCH enable=1 json=- nmea=- raw=1"}},
    {__LINE__, "?WATCH={\"json\":true};", {"WATCH enable=1 json=1 nmea=- raw=-"}},
    {__LINE__, "?WATCH={\"raw\":2,\"pps\":true}", {"WATCH enable=1 json=- nmea=- raw=2 pps=1 timing=0"}},  // gpsmon's
    {__LINE__, "?WATCH={\"timing\":true}", {"WATCH enable=1 json=- nmea=- raw=- pps=0 timing=1"}},
    {__LINE__, "?WATCH;", {"WATCH enable=- json=- nmea=- raw=-"}},
    {__LINE__, "?WATCH={\"enable\":true};?POLL;", {"WATCH enable=1 json=- nmea=- raw=-", "POLL"}},
    // A command ends at its object's closing brace; a ';' or brace in a string ends nothing.
    {__LINE__, "?WATCH={\"json\":true}?POLL;", {"WATCH enable=1 json=1 nmea=- raw=-", "POLL"}},
    {__LINE__, "?WATCH={\"device\":\"/dev/a;b}\",\"json\":true};",
     {"WATCH enable=1 json=1 nmea=- raw=- device=/dev/a;b}"}},
    {__LINE__, "?WATCH={\"device\":\"q\\\";\"}?VERSION;", {"WATCH enable=1 json=- nmea=- raw=- device=q\";", "VERSION"}},
    {__LINE__, "?DEVICE;", {"DEVICE"}},
    {__LINE__, "?DEVICE", {"DEVICE"}},
    {__LINE__, "?DEVICE={\"path\":\"/dev/ttyS0\",\"bps\":9600};", {"DEVICE change path=/dev/ttyS0"}},
    {__LINE__, "?DEVICE={\"bps\":9600}", {"DEVICE change"}},
    {__LINE__, "?DEVICE={\"path\":7};", {"ERROR Invalid DEVICE: a member has the wrong type"}},
    {__LINE__, "?DEVICE=[];", {"ERROR Invalid DEVICE: not a JSON object"}},
    // Unrecognized commands are echoed as sent, as the GPS daemon echoes them.
    {__LINE__, "?FOO;", {"ERROR Unrecognized request '?FOO;'"}},
    {__LINE__, "?VERSIONS;", {"ERROR Unrecognized request '?VERSIONS;'"}},
    {__LINE__, "?POLL=1;", {"ERROR Unrecognized request '?POLL=1;'"}},
    {__LINE__, "?VERSION x;?POLL;", {"ERROR Unrecognized request '?VERSION x;'", "POLL"}},
    {__LINE__, "hello", {"ERROR Unrecognized request 'hello'"}},
    {__LINE__, "?VERSION;junk", {"VERSION", "ERROR Unrecognized request 'junk'"}},
    {__LINE__, "?WATCH={\"enable\":\"yes\"};", {"ERROR Invalid WATCH: a member has the wrong type"}},
    {__LINE__, "?WATCH=[1,2];", {"ERROR Invalid WATCH: not a JSON object"}},
};

// A server's configuration, release 0.2.0. Built by a function rather than
// as nested braces in each test: GCC 12 at -O3 takes the address text of
// such a temporary for uninitialised when it destroys it.
DaemonServer::Config served_at(std::string host, std::uint16_t port, DeviceInfo device = {}) {
    DaemonServer::Config config;
    // Tests pass port 0 so that the system picks a free one, and then ask the server for it with
    // port(). Fixed numbers would clash with whatever else runs on the machine.
    config.listen = {std::move(host), port};
    config.release = "0.2.0";
    config.device = std::move(device);
    return config;
}

TEST(DaemonRequest, LinesGiveTheirCommandsInOrder) {
    for (const RequestRow& row : REQUEST_ROWS) {
        SCOPED_TRACE(row.line);
        std::vector<std::string> got;
        for (const Request& r : parse_request_line(row.text)) got.push_back(describe(r));
        // The whole vectors are compared, so a missing, extra or misplaced command fails as well
        // as a wrong one.
        EXPECT_EQ(got, row.parsed) << row.text;
    }
}

// Where the first command of a client's input ends, before any line end
// has come: nothing while it has not ended.
TEST(DaemonRequest, ACommandEndsAtItsSemicolonOrItsClosingBrace) {
    // The length is what the caller takes off the front of its input: 6 for "?POLL;?VER", which
    // leaves "?VER" for later. A length without a request means bytes to drop that hold no
    // command, as with the five separators of "\r\n; ;". In the row cut short by a line end, the
    // 13 stops before the newline.
    struct {
        int line;
        const char* input;
        std::optional<std::size_t> length;
        bool request;
    } rows[] = {
        {__LINE__, "?VERSION;", 9, true},
        {__LINE__, "?VERSION", std::nullopt, false},  // may go on: ?VERSION;, ?VERSIONS
        {__LINE__, "?WATCH={\"enable\":true}", 22, true},
        {__LINE__, "?WATCH={\"enable\":true};", 23, true},
        {__LINE__, "?WATCH={\"enable\":true", std::nullopt, false},
        {__LINE__, "?WATCH={\"device\":\"a;b}", std::nullopt, false},  // still in the string
        {__LINE__, "?WATCH={\"a\":{\"b\":1}", std::nullopt, false},  // the inner object closed, not the outer
        {__LINE__, "?WATCH={\"a\":{\"b\":1}}", 20, true},
        {__LINE__, "?WATCH={\"a\":1\n", 13, true},  // a line end cuts it short: an error, answered
        {__LINE__, "?WATCH=", std::nullopt, false},
        {__LINE__, "?POLL;?VER", 6, true},
        {__LINE__, "\r\n; ;", 5, false},
        {__LINE__, "", std::nullopt, false},
        {__LINE__, "hello", std::nullopt, false},
        {__LINE__, "hello;", 6, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const std::optional<CutCommand> cut = cut_command(row.input);
        // Fatal, because the checks below read both optionals.
        ASSERT_EQ(cut.has_value(), row.length.has_value()) << row.input;
        if (!cut) continue;
        EXPECT_EQ(cut->length, *row.length);
        EXPECT_EQ(cut->request.has_value(), row.request);
    }
}

TEST(DaemonRequest, MalformedJsonIsAnErrorNamingTheWatch) {
    // Cut short, a key without quotes, and a misspelt literal. cut_command() would wait for more
    // of the first one, but parse_request_line() takes its text as complete, so here it is an
    // error.
    for (const char* text : {"?WATCH={\"enable\":true", "?WATCH={enable:true};", "?WATCH={\"enable\":tru};"}) {
        auto requests = parse_request_line(text);
        ASSERT_EQ(requests.size(), 1u) << text;
        const auto* error = std::get_if<RequestError>(&requests[0]);
        ASSERT_NE(error, nullptr) << text;
        // rfind() from position 0 is a test of the prefix. What follows is left open, as the
        // wording of a JSON error may differ between library versions.
        EXPECT_EQ(error->message.rfind("Invalid WATCH: ", 0), 0u) << error->message;
    }
}

// --- the TPV time ------------------------------------------------------------

struct TimeRow {
    // A sentence and the time expected when its fraction is joined to the second in GMT.
    int line;
    const char* sentence;
    const char* time;
};

// 2001-01-01 12:34:56 as a Date: day 36892 since 1899-12-30.
constexpr automation::Date GMT = 36892.0 + (12 * 3600 + 34 * 60 + 56) / 86400.0;

// Date and second come from GMT in every row, so the sentence matters only for its fraction. Rows
// that stop after the status field, with no date or checksum, still give theirs: ".05" becomes 050
// milliseconds. A fraction that is no number, or a sentence of another type, gives 000.
const TimeRow TIME_ROWS[] = {
    {__LINE__, "$GPRMC,123456.200,A,3544.032,N,07844.867,W,012.3,180.0,010101,,*00", "2001-01-01T12:34:56.200Z"},
    {__LINE__, "$GPRMC,123456.2,A,3544.032,N,07844.867,W,012.3,180.0,010101,,*00", "2001-01-01T12:34:56.200Z"},
    {__LINE__, "$GPRMC,123456.05,A,", "2001-01-01T12:34:56.050Z"},
    {__LINE__, "$GNRMC,123456.9876,A,", "2001-01-01T12:34:56.987Z"},  // cut, not rounded: never the next second
    {__LINE__, "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,,*00", "2001-01-01T12:34:56.000Z"},
    {__LINE__, "$GPGGA,123456.500,3544.032,N", "2001-01-01T12:34:56.000Z"},  // not the RMC
    {__LINE__, "", "2001-01-01T12:34:56.000Z"},
    {__LINE__, "$GPRMC,123456.x5,A,", "2001-01-01T12:34:56.000Z"},
};

TEST(FixTime, TheReadingsSecondWithTheRmcFraction) {
    for (const TimeRow& row : TIME_ROWS) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(fix_time(GMT, row.sentence), row.time);
    }
}

TEST(FixTime, TenFixesASecondHaveTenTimes) {
    std::vector<std::string> times;
    for (int tenth = 0; tenth < 10; ++tenth)
        times.push_back(fix_time(GMT, "$GPRMC,123456." + std::to_string(tenth) + ",A,"));
    // std::unique() finds only neighbours that are equal, so the list is sorted first; if it
    // returns the end, the ten times all differ. The fixed-width form sorts as text in time order,
    // which makes front and back the earliest and the latest.
    std::sort(times.begin(), times.end());
    EXPECT_EQ(std::unique(times.begin(), times.end()), times.end());
    EXPECT_EQ(times.front(), "2001-01-01T12:34:56.000Z");
    EXPECT_EQ(times.back(), "2001-01-01T12:34:56.900Z");
}

// --- the report objects ------------------------------------------------------

// A report read back with json-glib; null members when it is no object.
struct Parsed {
    explicit Parsed(const std::string& line) {
        // The line end is part of every report. It is checked here, so each test that parses a
        // report checks it too.
        EXPECT_TRUE(line.ends_with("\r\n")) << line;
        GError* error = nullptr;
        if (!json_parser_load_from_data(parser, line.data(), static_cast<gssize>(line.size()), &error)) {
            ADD_FAILURE() << error->message << ": " << line;
            g_error_free(error);
            return;
        }
        JsonNode* root = json_parser_get_root(parser);
        // The object is borrowed from the parser and lives as long as it does, which is why only
        // the parser is released in the destructor.
        if (root && JSON_NODE_HOLDS_OBJECT(root)) object = json_node_get_object(root);
    }
    ~Parsed() { g_object_unref(parser); }
    std::string text(const char* name) const {
        // A missing member reads as an empty string, so a test that compares with a class name
        // fails instead of crashing.
        return object && json_object_has_member(object, name) ? json_object_get_string_member(object, name) : "";
    }
    // json-glib converts an integer member to double, so this serves mode and bps too. It does not
    // look for the member first: ask only for one that is there.
    double number(const char* name) const { return json_object_get_double_member(object, name); }
    bool has(const char* name) const { return object && json_object_has_member(object, name); }

    // Member initialisers run before the constructor's body, so the parser exists when the body
    // loads the line into it.
    JsonParser* parser = json_parser_new();
    JsonObject* object = nullptr;
};

TEST(DaemonReports, TimesToTheMillisecondWithinTheYearsTheFormShows) {
    // The rows hold the rounding and the range. 59.9996 has to be rounded before it is split into
    // minutes and seconds, or it would show as second 60. Times before 1970 count downwards, so
    // -1.5 is 58.5 seconds into the last minute of 1969. NaN compares with nothing and is expected
    // at the lower end.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double unix_seconds;
        const char* text;
    } rows[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {978352496.2, "2001-01-01T12:34:56.200Z"},
        {59.9996, "1970-01-01T00:01:00.000Z"},  // rounds up into the next minute
        {-0.0004, "1970-01-01T00:00:00.000Z"},
        {-1.5, "1969-12-31T23:59:58.500Z"},
        // Beyond what a receiver sends: the nearest end of the years 0100 to 9999.
        {1e300, "9999-12-31T23:59:59.999Z"},
        {inf, "9999-12-31T23:59:59.999Z"},
        {-1e300, "0100-01-01T00:00:00.000Z"},
        {-inf, "0100-01-01T00:00:00.000Z"},
        {std::nan(""), "0100-01-01T00:00:00.000Z"},
    };
    for (const auto& row : rows) {
        std::string out;
        // The text is appended, so each row starts with an empty string.
        append_iso_time(out, row.unix_seconds);
        EXPECT_EQ(out, row.text) << row.unix_seconds;
    }
}

TEST(DaemonReports, TpvOfAFixAndOfNoFix) {
    // The speed is 12.3 knots in metres per second: 12.3 * 1852 / 3600 = 6.3277, which the check
    // below takes as 6.328 to within a thousandth.
    const Fix fix{.mode = 2, .time = 978352496.2, .latitude = 35.7338667, .longitude = -78.7477833,
                  .speed = 12.3 * 1852.0 / 3600.0, .track = 180.0};
    Parsed tpv(tpv_report("/dev/pts/4", fix));
    ASSERT_NE(tpv.object, nullptr);
    EXPECT_EQ(tpv.text("class"), "TPV");
    EXPECT_EQ(tpv.text("device"), "/dev/pts/4");
    EXPECT_EQ(tpv.number("mode"), 2);
    EXPECT_EQ(tpv.text("time"), "2001-01-01T12:34:56.200Z");
    // Latitude and longitude are written with nine decimals, so they come back to within 1e-9.
    EXPECT_NEAR(tpv.number("lat"), 35.7338667, 1e-9);
    EXPECT_NEAR(tpv.number("lon"), -78.7477833, 1e-9);
    EXPECT_NEAR(tpv.number("speed"), 6.328, 1e-3);
    EXPECT_EQ(tpv.number("track"), 180.0);

    Parsed none(tpv_report("/dev/pts/4", Fix{.mode = 1}));
    EXPECT_EQ(none.number("mode"), 1);
    // A quantity the fix lacks has no member at all. A zero in its place would read as a real
    // position.
    EXPECT_FALSE(none.has("lat") || none.has("lon") || none.has("time") || none.has("status"));
}

// Every quantity of a fix has its member, with the daemon's decimals; a
// status is named only beyond a plain fix, and nothing rounds to "-0".
TEST(DaemonReports, TpvSkyAndGstCarryEveryQuantity) {
    // The values sit on the edges of the format. The latitude of -1e-10 vanishes at nine decimals
    // and must not leave a minus sign, and the fraction .0625 rounds up to .063.
    Fix fix{.mode = 3, .status = nmea::FixStatus::RtkFloat, .time = 1718457600.0625, .latitude = -0.0000000001,
            .longitude = 179.9999983333, .altitude_hae = 71.9, .altitude_msl = 105.0, .geoid_separation = -33.1,
            .speed = 0.5, .track = 90.0, .climb = -0.25, .ept = 0.005, .epx = 1.5, .epy = 2.5, .epv = 3.5,
            .eph = 4.5, .sep = 5.5};
    // Compared as text, which also fixes the order of the members, the number of decimals and the
    // absence of spaces. The mean sea level altitude appears twice, as altMSL and as alt.
    EXPECT_EQ(tpv_report("gps0", fix),
              "{\"class\":\"TPV\",\"device\":\"gps0\",\"status\":4,\"mode\":3,\"time\":\"2024-06-15T13:20:00.063Z\","
              "\"ept\":0.005,\"lat\":0.000000000,\"lon\":179.999998333,\"altHAE\":71.9000,\"altMSL\":105.0000,"
              "\"alt\":105.0000,\"epx\":1.500,\"epy\":2.500,\"epv\":3.500,\"track\":90.0000,\"speed\":0.500,"
              "\"climb\":-0.250,\"geoidSep\":-33.100,\"eph\":4.500,\"sep\":5.500}\r\n");

    Sky sky;
    sky.dops = {.xdop = 0.5, .hdop = 0.7, .pdop = 1.1};
    // The three numbers in the inner braces come out as PRN, gnssid and svid, followed by
    // elevation, azimuth and signal strength. The flag after them says whether the satellite is
    // used, and uSat counts those: one here.
    sky.satellites[0] = {{{66, 6, 2}, 38, 285, 34}, true};
    // No signal strength: its "ss" member is left out.
    sky.satellites[1] = {{{307, 2, 7}, 10, 5, std::nullopt}, false};
    // The satellites sit in an array with a count beside it, and the count decides how many are
    // written. It has to be set along with the entries.
    sky.count = 2;
    EXPECT_EQ(sky_report("gps0", sky),
              "{\"class\":\"SKY\",\"device\":\"gps0\",\"xdop\":0.50,\"hdop\":0.70,\"pdop\":1.10,\"nSat\":2,"
              "\"uSat\":1,\"satellites\":[{\"PRN\":66,\"el\":38.0,\"az\":285.0,\"ss\":34.0,\"used\":true,"
              "\"gnssid\":6,\"svid\":2},{\"PRN\":307,\"el\":10.0,\"az\":5.0,\"used\":false,\"gnssid\":2,"
              "\"svid\":7}]}\r\n");

    const Gst gst{.time = 1718457600.5, .rms = 0.006, .major = 0.023, .minor = 0.02, .orient = 273.6,
                  .lat = 0.023, .lon = 0.02, .alt = 0.031};
    EXPECT_EQ(gst_report("gps0", gst),
              "{\"class\":\"GST\",\"device\":\"gps0\",\"time\":\"2024-06-15T13:20:00.500Z\",\"rms\":0.006,"
              "\"major\":0.023,\"minor\":0.020,\"orient\":273.600,\"lat\":0.023,\"lon\":0.020,\"alt\":0.031}\r\n");

    // The three are passed by pointer and each may be absent. One that is given becomes a list
    // with a single object.
    Parsed poll(poll_report("2024-06-15T13:20:01.000Z", "gps0", {&fix, &sky, &gst}));
    ASSERT_NE(poll.object, nullptr);
    for (const char* list : {"tpv", "sky", "gst"}) {
        SCOPED_TRACE(list);
        JsonArray* array = json_object_get_array_member(poll.object, list);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(json_array_get_length(array), 1u);
    }
}

TEST(DaemonReports, EachObjectIsJsonOfItsClass) {
    // Quotes, a backslash and a control byte in one string. A report that put it out unescaped
    // would not parse, so every place where a path or message enters a report is tried with it.
    const std::string quoted = "odd \"name\"\\\x01";
    const Fix fix{.mode = 2, .time = 978352496.0, .latitude = 1, .longitude = 2, .speed = 3, .track = 4};
    // The empty Sky, the empty Gst and the poll without reports are there because an object with
    // nothing to tell must still parse and name its class.
    struct {
        std::string line;
        const char* klass;
    } reports[] = {
        {version_report("0.2.0"), "VERSION"},
        {watch_report(WatchState{.enable = true, .json = true, .device = {}}), "WATCH"},
        {devices_report(DeviceInfo{.path = quoted, .activated = "2001-01-01T00:00:00.000Z"}), "DEVICES"},
        {device_report(DeviceInfo{.path = quoted, .activated = "2001-01-01T00:00:00.000Z"}), "DEVICE"},
        {poll_report("2001-01-01T00:00:00.000Z", quoted, {.tpv = &fix}), "POLL"},
        {poll_report("2001-01-01T00:00:00.000Z", quoted, {}), "POLL"},
        {sky_report(quoted, Sky{}), "SKY"},
        {gst_report(quoted, Gst{}), "GST"},
        {error_report(quoted), "ERROR"},
    };
    for (const auto& report : reports) {
        Parsed parsed(report.line);
        ASSERT_NE(parsed.object, nullptr) << report.line;
        EXPECT_EQ(parsed.text("class"), report.klass);
    }
    Parsed version(version_report("0.2.0"));
    EXPECT_EQ(version.text("release"), "0.2.0");
    EXPECT_EQ(version.number("proto_major"), PROTOCOL_MAJOR);
    EXPECT_EQ(version.number("proto_minor"), PROTOCOL_MINOR);
    Parsed error(error_report(quoted));
    // Escaping must lose nothing: once parsed, the message equals the original byte for byte.
    EXPECT_EQ(error.text("message"), quoted);
}

// A client's bytes come back in ERROR replies: whatever they were, the
// string is valid UTF-8 JSON, with controls escaped and broken sequences
// replaced.
TEST(DaemonReports, JsonStringsAreValidUtf8WhateverTheirBytes) {
    // Each byte of a broken sequence gets its own U+FFFD, so the three bytes of the encoded
    // surrogate give three. The literal before "2J" is split because a hexadecimal escape would
    // otherwise take the 2 as a further digit. The NUL row passes its length of 8, or the string
    // would end at the NUL.
    struct {
        int line;
        std::string text;
        std::string written;
    } rows[] = {
        {__LINE__, "plain /dev/ttyUSB0", "\"plain /dev/ttyUSB0\""},
        {__LINE__, "\"\\", "\"\\\"\\\\\""},
        {__LINE__, "\x1b]0;title\x07\x7f", "\"\\u001b]0;title\\u0007\\u007f\""},
        {__LINE__, "\xc2\x9b" "2J", "\"\\u009b2J\""},               // C1's CSI
        {__LINE__, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9b\xb0", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9b\xb0\""},
        {__LINE__, "\xff\xfe", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {__LINE__, "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // a lone surrogate, U+D800
        {__LINE__, "\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},                  // an overlong '/'
        {__LINE__, "\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // beyond U+10FFFF
        {__LINE__, "cut \xe2\x82", "\"cut \xef\xbf\xbd\xef\xbf\xbd\""},
        {__LINE__, std::string("nul\0byte", 8), "\"nul\\u0000byte\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        std::string out;
        append_json_string(out, row.text);
        EXPECT_EQ(out, row.written);
        // With an explicit length g_utf8_validate() also refuses NUL bytes, so a raw one in the
        // output would fail here.
        EXPECT_TRUE(g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr));
    }
}

// --- listen addresses --------------------------------------------------------

TEST(ListenAddress, NumericAddressesWithAPort) {
    // An IPv6 address needs its brackets, since "::1:2947" does not show where the port begins,
    // and an IPv4 address must not have them. Names such as localhost are refused, as is a port
    // that is empty or above 65535. Port 0 is allowed.
    struct {
        const char* text;
        bool parses;
        const char* host;
        int port;
    } rows[] = {
        {"127.0.0.1:2947", true, "127.0.0.1", 2947}, {"[::1]:2947", true, "::1", 2947},
        {"0.0.0.0:0", true, "0.0.0.0", 0},            {"::1:2947", false, "", 0},
        {"[127.0.0.1]:2947", false, "", 0},          {"localhost:2947", false, "", 0},
        {"127.0.0.1", false, "", 0},                 {"127.0.0.1:70000", false, "", 0},
        {"127.0.0.1:", false, "", 0},
    };
    for (const auto& row : rows) {
        auto parsed = parse_listen_address(row.text);
        ASSERT_EQ(parsed.has_value(), row.parses) << row.text;
        if (!parsed) continue;
        // The host comes without the brackets.
        EXPECT_EQ(parsed->host, row.host);
        EXPECT_EQ(parsed->port, row.port);
        // Writing the address out again must give the same text, with the brackets put back for
        // IPv6.
        EXPECT_EQ(listen_text(*parsed), row.text);
    }
}

// --- the server ----------------------------------------------------------------

// A client on a plain blocking-free socket; reads what the server sent
// while the test iterates the loop the server lives on.
class Client {
public:
    // `receive_buffer`: a small kernel buffer, for a client that stops reading.
    explicit Client(std::uint16_t port, int family = AF_INET, int receive_buffer = 0) {
        fd_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set before connect(), because TCP settles its window while the connection is made; set
        // later, the small buffer might not hold the sender back.
        if (receive_buffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        int rc;
        if (family == AF_INET) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // This returns although the server shares the thread and has not accepted yet: the
            // kernel completes the connection on behalf of the listening socket.
            rc = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } else {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(port);
            address.sin6_addr = in6addr_loopback;
            rc = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        connected_ = rc == 0;
        // Made non-blocking only now, so that connect() above gives its final result. From here on
        // a read that waited would stop the very loop that has to produce the answer.
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
        // Wakes the loop the test iterates when the server's bytes arrive.
        wakeup_ = platform::watch_fd(nullptr, fd_, G_IO_IN, [](GIOCondition) {});
    }
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }
    // The server may have closed its end. Without MSG_NOSIGNAL the write would then raise SIGPIPE
    // and end the whole test program.
    void send(const std::string& text) const { ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
    // Returns how much the socket took, or -1 when it takes nothing now, so a flood can go on from
    // where it stopped.
    ssize_t send_some(std::string_view text) const { return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
    void close() {
        // The watch goes before the descriptor is closed. The number can be reused by the next
        // socket, and the loop must not poll it on behalf of this client.
        wakeup_.reset();
        if (fd_ >= 0) ::close(fd_);
        // Lets close() be called again, as the destructor does after a test has closed the client
        // itself.
        fd_ = -1;
    }
    // Reads what is waiting; false once the server closed the connection.
    bool pump() {
        char buffer[8192];
        for (;;) {
            ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
            if (count > 0) {
                received_.append(buffer, static_cast<std::size_t>(count));
                continue;
            }
            // A count of 0 is an orderly close and other errors, such as a reset, end the
            // connection too. EAGAIN only means that nothing is waiting.
            if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ended_ = true;
            return !ended_;
        }
    }
    // Iterates the loop until `count` whole lines have come; returns them.
    std::vector<std::string> lines(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        platform::iterate_until(nullptr, [&] {
            pump();
            // A closed connection ends the wait early, since no more lines can come. The caller
            // may then get fewer than it asked for, as after a timeout, and has to check the size
            // before it indexes.
            return whole_lines() >= count || ended_;
        }, timeout);
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t end; out.size() < count && (end = received_.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            out.push_back(received_.substr(start, end - start + 2));
        // Only the lines handed out are removed. Later lines and a piece of an unfinished one stay
        // for the next call.
        received_.erase(0, start);
        return out;
    }
    std::string line() {
        auto one = lines(1);
        // Empty when no line came in time or the connection ended; Parsed and the comparisons then
        // fail the test.
        return one.empty() ? "" : one[0];
    }
    bool await_end(std::chrono::milliseconds timeout = 5s) {
        // Reads while it waits, because the end shows only after everything sent before it has
        // been taken.
        return platform::iterate_until(nullptr, [&] { return !pump(); }, timeout);
    }
    // Stops waking the loop: for a client that reads no more.
    void stop_reading() { wakeup_.reset(); }
    // What pump() has read and lines() has not handed out.
    std::string& received() { return received_; }

private:
    std::size_t whole_lines() const {
        std::size_t n = 0;
        // Steps over both characters of each line end; a CR LF that is half here does not count
        // yet.
        for (std::size_t at = 0; (at = received_.find("\r\n", at)) != std::string::npos; at += 2) ++n;
        return n;
    }

    int fd_ = -1;
    platform::GlibSource wakeup_;
    bool connected_ = false;
    bool ended_ = false;
    std::string received_;
};

const std::string WATCH_JSON = "?WATCH={\"enable\":true,\"json\":true}\n";
const std::string WATCH_NMEA = "?WATCH={\"enable\":true,\"nmea\":true}\n";
// The same fix as SENTENCE: 3544.032 is 35 degrees and 44.032 minutes, so 35 + 44.032 / 60 =
// 35.7338667, and 12.3 knots are 6.3277 m/s.
const Fix FIX{.mode = 2, .time = 978352496.2, .latitude = 35.7338667, .longitude = -78.7477833, .speed = 6.3277,
              .track = 180.0};
// In order: path, activation time, speed in bits per second, parity, stop bits and cycle, as the
// test of ?DEVICE reads them back.
const DeviceInfo DEVICE{"/dev/pts/9", "2001-01-01T00:00:00.000Z", 115200, 'N', 1, 1.0};
// Without a line end; the server adds CR LF when it sends the sentence.
const std::string SENTENCE = "$GPRMC,123456.200,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*6B";

std::size_t open_descriptors() {
    std::size_t count = 0;
    // The listing counts "." and ".." and the descriptor opendir() itself holds. That surplus is
    // the same each time, so two results can be compared although neither is the exact number.
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    return count;
}

class Server : public ::testing::Test {
protected:
    // Each test gets a server of its own. It lives on the loop the test iterates, so nothing is
    // accepted, answered or noticed as closed until a client waits for a line or the test calls
    // settle().
    DaemonServer server{served_at("127.0.0.1", 0, DEVICE)};

    // A client that has had its VERSION and, if asked, its watch's answer.
    std::unique_ptr<Client> watcher(const std::string& watch) {
        auto client = std::make_unique<Client>(server.port());
        EXPECT_NE(client->line().find("\"class\":\"VERSION\""), std::string::npos);
        if (!watch.empty()) {
            client->send(watch);
            // A watch is answered with DEVICES and then WATCH. Both are taken here, so the next
            // line a test reads is a report or the answer to its own command.
            auto answer = client->lines(2);
            EXPECT_EQ(answer.size(), 2u);
            // EXPECT_EQ goes on after a failure, so the size is tested again before the index.
            if (answer.size() == 2) {
                EXPECT_NE(answer[1].find("\"class\":\"WATCH\""), std::string::npos);
            }
        }
        return client;
    }
    // For showing that nothing comes: the server gets time to send, and the test then looks for
    // bytes that should not be there.
    void settle(std::chrono::milliseconds time = 20ms) { platform::iterate_for(nullptr, time); }
};

TEST_F(Server, GreetsWithVersionAndAnswersEachCommand) {
    Client client(server.port());
    Parsed version(client.line());
    EXPECT_EQ(version.text("class"), "VERSION");
    EXPECT_EQ(version.text("release"), "0.2.0");

    client.send("?DEVICES;\n");
    Parsed devices(client.line());
    EXPECT_EQ(devices.text("class"), "DEVICES");
    EXPECT_EQ(json_array_get_length(json_object_get_array_member(devices.object, "devices")), 1u);

    client.send("?POLL;\n");
    // Before the first fix a poll is still answered, with its class and no reports to give.
    Parsed empty_poll(client.line());
    EXPECT_EQ(empty_poll.text("class"), "POLL");

    server.publish_fix(FIX);  // nobody watches, but POLL keeps it
    client.send("?POLL;\n");
    std::string poll = client.line();
    EXPECT_NE(poll.find("\"tpv\":[{\"class\":\"TPV\""), std::string::npos) << poll;
    EXPECT_NE(poll.find("\"time\":\"2001-01-01T12:34:56.200Z\""), std::string::npos) << poll;

    client.send("?WATCH={\"enable\":true,\"json\":true};\n");
    // Two lines again, and here the flags of the WATCH answer are read back to show that the
    // server took them over.
    auto answer = client.lines(2);
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(Parsed(answer[0]).text("class"), "DEVICES");
    Parsed watch(answer[1]);
    EXPECT_EQ(watch.text("class"), "WATCH");
    EXPECT_TRUE(json_object_get_boolean_member(watch.object, "enable"));
    EXPECT_TRUE(json_object_get_boolean_member(watch.object, "json"));

    client.send("?VERSION;\n");
    EXPECT_EQ(Parsed(client.line()).text("class"), "VERSION");
}

TEST(ServerDevice, NoDeviceUntilThePortIsKnown) {
    // A replay's port is made when the first client watches: until then the
    // server has no device to name, and says so as the protocol does.
    DaemonServer server{served_at("127.0.0.1", 0)};
    Client client(server.port());
    // Takes the greeting away, or each answer below would be read one line late.
    client.line();
    auto ask = [&](const char* command) {
        client.send(command);
        return client.line();
    };
    EXPECT_EQ(ask("?DEVICES;\n"), "{\"class\":\"DEVICES\",\"devices\":[]}\r\n");
    EXPECT_NE(ask("?POLL;\n").find("\"active\":0,\"tpv\":[]"), std::string::npos);
    // The connection stays open across the change: the client that was told of no device gets the
    // new one with its next question.
    server.set_device(DEVICE);
    Parsed devices(ask("?DEVICES;\n"));
    JsonArray* list = json_object_get_array_member(devices.object, "devices");
    ASSERT_EQ(json_array_get_length(list), 1u);
    EXPECT_STREQ(json_object_get_string_member(json_array_get_object_element(list, 0), "path"), "/dev/pts/9");
    EXPECT_NE(ask("?POLL;\n").find("\"active\":1,"), std::string::npos);
}

TEST_F(Server, BadCommandsGetErrorsAndTheConnectionStays) {
    auto client = watcher(WATCH_JSON);
    // An unknown command, JSON cut off by the line end, a line that is no request, and an array
    // where an object belongs.
    for (const char* bad : {"?FOO;\n", "?WATCH={\"enable\":tr\n", "{\"class\":\"TPV\"}\n", "?WATCH=[];\n"}) {
        client->send(bad);
        Parsed error(client->line());
        EXPECT_EQ(error.text("class"), "ERROR") << bad;
        EXPECT_FALSE(error.text("message").empty());
    }
    server.publish_fix(FIX);
    // The next line being the TPV shows two things: the watch outlived the errors, and each bad
    // command had exactly one answer, since a second one would stand here instead.
    EXPECT_EQ(Parsed(client->line()).text("class"), "TPV");
}

TEST_F(Server, ReportsGoToTheWatchesThatAskForThem) {
    auto json = watcher(WATCH_JSON);
    auto nmea = watcher(WATCH_NMEA);
    auto both = watcher("?WATCH={\"enable\":true,\"json\":true,\"nmea\":true}\n");
    auto idle = watcher("");
    auto stopped = watcher(WATCH_JSON);
    // This client did watch before, so its silence later shows that the watch was ended, not
    // merely never begun.
    stopped->send("?WATCH={\"enable\":false};\n");
    const auto stopped_answer = stopped->lines(2);  // DEVICES, WATCH
    ASSERT_EQ(stopped_answer.size(), 2u);
    EXPECT_NE(stopped_answer[1].find("\"enable\":false"), std::string::npos);
    // raw is a watch of its own, answered as asked; raw 0 leaves an NMEA
    // watch as it was.
    auto raw = std::make_unique<Client>(server.port());
    raw->line();
    // Unlike nmea_raw_0 below, this client asks for no NMEA, so the sentence it receives comes
    // from raw alone.
    raw->send("?WATCH={\"enable\":true,\"raw\":1}\n");
    auto raw_answer = raw->lines(2);
    ASSERT_EQ(raw_answer.size(), 2u);
    EXPECT_NE(raw_answer[1].find("\"nmea\":false,\"raw\":1,"), std::string::npos) << raw_answer[1];
    auto nmea_raw_0 = watcher(WATCH_NMEA);
    nmea_raw_0->send("?WATCH={\"raw\":0}\n");
    auto raw_0_answer = nmea_raw_0->lines(2);  // DEVICES, WATCH
    ASSERT_EQ(raw_0_answer.size(), 2u);
    EXPECT_NE(raw_0_answer[1].find("\"nmea\":true,\"raw\":0,"), std::string::npos) << raw_0_answer[1];

    // The sentence goes out before the fix, and the client that watches both must receive them in
    // that order.
    server.publish_sentence(SENTENCE);
    server.publish_fix(FIX);
    settle();

    EXPECT_EQ(json->lines(1), std::vector<std::string>{tpv_report("/dev/pts/9", FIX)});
    for (Client* sentences : {nmea.get(), raw.get(), nmea_raw_0.get()})
        EXPECT_EQ(sentences->lines(1), std::vector<std::string>{SENTENCE + "\r\n"});
    EXPECT_EQ(both->lines(2), (std::vector<std::string>{SENTENCE + "\r\n", tpv_report("/dev/pts/9", FIX)}));
    // Both had their turn of the loop in settle(), so an empty buffer means that nothing was sent
    // to them.
    for (Client* quiet : {idle.get(), stopped.get()}) {
        quiet->pump();
        EXPECT_EQ(quiet->received(), "");
    }
}

TEST_F(Server, AnEpochsReportsGoOutTogether) {
    auto json = watcher(WATCH_JSON);
    auto nmea = watcher(WATCH_NMEA);
    // The SKY object is written by hand to show that the text is passed on as it is. Several
    // objects travel in one string, each with its own CR LF.
    const std::string epoch = tpv_report("/dev/pts/9", FIX) + "{\"class\":\"SKY\",\"satellites\":[]}\r\n";
    server.publish_reports(epoch);
    EXPECT_EQ(json->lines(2), (std::vector<std::string>{tpv_report("/dev/pts/9", FIX),
                                                        "{\"class\":\"SKY\",\"satellites\":[]}\r\n"}));
    settle();
    nmea->pump();
    // Such reports are for JSON watches; a client that asked for sentences gets none of them.
    EXPECT_EQ(nmea->received(), "");
}

TEST_F(Server, CommandsAreAnsweredWithoutALineEnd) {
    Client client(server.port());
    client.line();
    client.send("?VERSION;");
    EXPECT_EQ(Parsed(client.line()).text("class"), "VERSION");
    client.send("?WATCH={\"enable\":true,\"json\":true}");  // no ';' either: the brace ends it
    auto answer = client.lines(2);
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(Parsed(answer[1]).text("class"), "WATCH");
    // A command that comes in pieces is answered once, when it has ended.
    client.send("?PO");
    // Lets the server read "?PO" alone. Sent straight after each other, the pieces could arrive as
    // one and the test would not show that an unfinished command is kept.
    settle();
    // This ends one command and begins another, so the server has to answer POLL and hold "?DEV"
    // back until the rest has come.
    client.send("LL;?DEV");
    EXPECT_EQ(Parsed(client.line()).text("class"), "POLL");
    client.send("ICES;");
    EXPECT_EQ(Parsed(client.line()).text("class"), "DEVICES");
    server.publish_fix(FIX);
    // A TPV and nothing before it: none of the commands was answered twice.
    EXPECT_EQ(Parsed(client.line()).text("class"), "TPV");
}

TEST_F(Server, AWatchOfAnotherDeviceIsRefusedAndItsOwnDeviceEchoed) {
    auto client = watcher("");
    client->send("?WATCH={\"enable\":true,\"json\":true,\"device\":\"/dev/nonexistent\"};\n");
    Parsed refused(client->line());
    EXPECT_EQ(refused.text("class"), "ERROR");
    // One error is the whole answer; DEVICES and WATCH do not follow a refusal.
    EXPECT_EQ(refused.text("message"), "No such device as /dev/nonexistent");
    server.publish_fix(FIX);
    settle();
    client->pump();
    EXPECT_EQ(client->received(), "") << "a refused watch streams nothing";

    // The path is now the server's own device. There is no enable member, yet the watch is on, and
    // pps and timing are echoed although the test expects no stream of their own from them.
    client->send("?WATCH={\"json\":true,\"device\":\"/dev/pts/9\",\"pps\":true,\"timing\":true};\n");
    auto answer = client->lines(2);
    ASSERT_EQ(answer.size(), 2u);
    Parsed watch(answer[1]);
    EXPECT_EQ(watch.text("device"), "/dev/pts/9");
    EXPECT_TRUE(json_object_get_boolean_member(watch.object, "enable"));
    EXPECT_TRUE(json_object_get_boolean_member(watch.object, "pps"));
    EXPECT_TRUE(json_object_get_boolean_member(watch.object, "timing"));
    server.publish_fix(FIX);
    EXPECT_EQ(Parsed(client->line()).text("class"), "TPV");
}

TEST_F(Server, DeviceIsAQueryAndItsChangesAreRefused) {
    auto client = watcher("");
    client->send("?DEVICE;\n");
    Parsed device(client->line());
    EXPECT_EQ(device.text("class"), "DEVICE");
    EXPECT_EQ(device.text("path"), "/dev/pts/9");
    EXPECT_EQ(device.text("activated"), "2001-01-01T00:00:00.000Z");
    EXPECT_EQ(device.number("bps"), 115200);
    EXPECT_EQ(device.text("parity"), "N");
    EXPECT_EQ(device.number("stopbits"), 1);
    EXPECT_EQ(device.number("cycle"), 1.0);

    // Without a path the change is meant for the server's own device. It is answered with an error
    // and then the device as it stands, whose 115200 shows that the 9600 was not taken over.
    client->send("?DEVICE={\"bps\":9600};\n");
    auto answer = client->lines(2);
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(Parsed(answer[0]).text("message"), "Type of /dev/pts/9 is unknown.");
    EXPECT_EQ(Parsed(answer[1]).number("bps"), 115200);
    client->send("?DEVICE={\"path\":\"/dev/ttyS7\",\"bps\":9600};\n");
    // Another path gets its error alone, with no device after it.
    EXPECT_EQ(Parsed(client->line()).text("message"), "Can't open /dev/ttyS7.");
}

TEST_F(Server, ErrorRepliesAreValidUtf8WhateverTheClientSent) {
    auto client = watcher("");
    // The first three rows send bytes that are not UTF-8. The last one sends plain ASCII whose
    // JSON escape names half a surrogate pair, so its reply has nothing to replace.
    const struct {
        std::string bytes;
        bool replaced;  // the reply holds U+FFFD where a broken sequence was
    } sent[] = {
        {"?\xff\xfe\x1b[2J;\n", true},
        {"?\xed\xa0\x80;\n", true},  // a surrogate, encoded
        {"\xc0\xaf\x80 hello\n", true},
        {"?WATCH={\"enable\":true,\"device\":\"\\ud800\"};\n", false},  // json-glib refuses it itself
    };
    for (const auto& bad : sent) {
        client->send(bad.bytes);
        const std::string reply = client->line();
        EXPECT_TRUE(g_utf8_validate(reply.data(), static_cast<gssize>(reply.size()), nullptr)) << reply;
        // An escape byte passed on raw could drive the terminal of whoever prints the reply, so it
        // must appear escaped.
        EXPECT_EQ(reply.find('\x1b'), std::string::npos) << reply;
        Parsed error(reply);
        EXPECT_EQ(error.text("class"), "ERROR") << reply;
        EXPECT_EQ(error.text("message").find("\xef\xbf\xbd") != std::string::npos, bad.replaced) << reply;
    }
}

TEST(ServerLimits, AClientBeyondTheMostIsToldAndClosed) {
    DaemonServer::Config config = served_at("127.0.0.1", 0, DEVICE);
    config.max_clients = 3;
    DaemonServer server{config};
    std::vector<std::unique_ptr<Client>> served;
    for (int i = 0; i < 3; ++i) {
        served.push_back(std::make_unique<Client>(server.port()));
        EXPECT_EQ(Parsed(served.back()->line()).text("class"), "VERSION");
    }
    Client extra(server.port());
    // The connection itself succeeds, as the kernel makes it; the server then gives its reason and
    // closes.
    Parsed refusal(extra.line());
    EXPECT_EQ(refusal.text("class"), "ERROR");
    EXPECT_EQ(refusal.text("message"), "Too many clients: this server takes 3; try again later");
    EXPECT_TRUE(extra.await_end());
    // The refused client is not counted, so it takes no place from the others.
    EXPECT_EQ(server.client_count(), 3u);

    // A place that frees up is taken by the next client.
    served.front()->close();
    // The server notices the close only while its loop runs. Connecting before the count has
    // fallen would get the next client refused as well.
    ASSERT_TRUE(platform::iterate_until(nullptr, [&] { return server.client_count() == 2; }, 5s));
    Client next(server.port());
    EXPECT_EQ(Parsed(next.line()).text("class"), "VERSION");
}

TEST_F(Server, AnOverlongLineEndsOnlyThatClient) {
    auto good = watcher(WATCH_JSON);
    Client flood(server.port());
    EXPECT_NE(flood.line().find("VERSION"), std::string::npos);
    // A megabyte without a line end: the server ends the client once 8 KiB
    // have come, and the rest has nowhere to go.
    const std::string megabyte(1 << 20, 'x');
    std::size_t offered = 0;
    EXPECT_TRUE(platform::iterate_until(nullptr, [&] {
        // The socket takes the text in pieces, so each turn offers the rest from where the last
        // one stopped. A full or closed socket returns -1, which must not be added to the count.
        if (offered < megabyte.size()) offered += std::max<ssize_t>(0, flood.send_some(megabyte.substr(offered)));
        // False from pump() is the awaited end. Sending and reading both happen inside the
        // condition because the server needs the same thread between turns.
        return !flood.pump();
    }, 5s));
    // The one left is the client that kept to the rules.
    EXPECT_EQ(server.client_count(), 1u);

    // A line just under the limit is an ordinary bad command.
    auto near_limit = watcher("");
    // Question mark, letters and semicolon come to MAX_LINE - 8 bytes, which leaves room for the
    // newline.
    near_limit->send("?" + std::string(MAX_LINE - 10, 'A') + ";\n");
    EXPECT_EQ(Parsed(near_limit->line()).text("class"), "ERROR");
    // One just over it ends its client even when its line end comes along.
    auto over_limit = watcher("");
    // MAX_LINE + 12 bytes before the newline. The limit holds for a finished line too, not just
    // for one that is still growing.
    over_limit->send("?" + std::string(MAX_LINE + 10, 'A') + ";\n");
    EXPECT_TRUE(over_limit->await_end());

    server.publish_fix(FIX);
    EXPECT_EQ(Parsed(good->line()).text("class"), "TPV");
}

TEST_F(Server, AClientThatNeverReadsIsDroppedAndTheOthersKeepTheirReports) {
    auto reader = watcher(WATCH_NMEA);
    // With a small receive buffer less data fits on the client's side, so the server's own queue
    // begins to grow sooner.
    auto stalled = std::make_unique<Client>(server.port(), AF_INET, 4096);
    stalled->line();
    stalled->send(WATCH_NMEA);
    // The answers have to be read before the client falls silent, as they show that the watch is
    // in force.
    ASSERT_EQ(stalled->lines(2).size(), 2u);
    // Bytes that wait unread keep a descriptor readable, so the watch would wake the loop without
    // end.
    stalled->stop_reading();  // from here on
    // The padding makes each sentence larger, so fewer of them fill the buffers.
    const std::string sentence = SENTENCE + std::string(300, ' ');
    std::size_t read_by_reader = 0;
    std::size_t published = 0;
    // Enough to fill the kernel's buffers and then the server's queue;
    // bounded in count (64 MiB of sentences) as well as by the loop below.
    while (server.client_count() == 2 && published < 200'000) {
        // Sent in bursts of a hundred with the loop run in between. The reader empties its socket
        // each time and keeps up, while the stalled client's share stays queued.
        for (int i = 0; i < 100; ++i, ++published) server.publish_sentence(sentence);
        for (int i = 0; i < 10 && g_main_context_iteration(nullptr, FALSE); ++i) reader->pump();
        reader->pump();
        // Noted during the flood, to show at the end that the reader was served while the other
        // one was stuck.
        read_by_reader = reader->received().size();
    }
    ASSERT_EQ(server.client_count(), 1u) << "published " << published;
    // Takes whatever the kernel had already delivered and then meets the end.
    EXPECT_TRUE(stalled->await_end());
    // More than the queue's limit had been published, so the client was not dropped before it was
    // really behind. The 2 is for the CR LF.
    EXPECT_GT(published * (sentence.size() + 2), MAX_QUEUED);

    // The reader has every sentence, in order.
    platform::iterate_until(nullptr, [&] {
        reader->pump();
        return reader->received().size() == published * (sentence.size() + 2);
    }, 5s);
    // The exact size shows that no sentence was lost or sent twice to the reader while the other
    // client was dropped.
    EXPECT_EQ(reader->received().size(), published * (sentence.size() + 2));
    EXPECT_EQ(reader->received().substr(0, sentence.size() + 2), sentence + "\r\n");
    EXPECT_GT(read_by_reader, 0u);
}

TEST_F(Server, TwoHundredClientsAtOnceEachGetTheReport) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 200; ++i) {
        clients.push_back(std::make_unique<Client>(server.port()));
        ASSERT_TRUE(clients.back()->connected());
        // Connections wait in the listening socket's queue until the loop accepts them. Running it
        // after every fifty keeps that queue from filling up.
        if (i % 50 == 49) platform::iterate_for(nullptr, 5ms);  // let the server take them
    }
    // All requests go out before any answer is read, so that the server has the two hundred
    // clients busy at the same time.
    for (auto& client : clients) client->send(WATCH_JSON);
    for (auto& client : clients) ASSERT_EQ(client->lines(3).size(), 3u);  // VERSION, DEVICES, WATCH
    EXPECT_EQ(server.client_count(), 200u);

    server.publish_fix(FIX);
    for (auto& client : clients) EXPECT_EQ(client->line(), tpv_report("/dev/pts/9", FIX));
}

TEST_F(Server, AThousandConnectsLeaveTheDescriptorsAsTheyWere) {
    // Warm up: the loop's and the service's own descriptors exist by now.
    for (int i = 0; i < 20; ++i) {
        Client client(server.port());
        client.line();
    }
    settle();
    // Taken after the warm-up and settle(), when descriptors that are made once and then kept are
    // already open.
    const std::size_t before = open_descriptors();
    for (int i = 0; i < 1000; ++i) {
        Client client(server.port());
        ASSERT_TRUE(client.connected());
        if (i % 2 == 0) {  // half of them watch first, half go at once
            client.send(WATCH_JSON);
            client.lines(3);
        }
        // Closed here and not left to the destructor, because the wait below needs the server to
        // see this client go as well.
        client.close();
        // Now and then the server is given time to clear up, so connections do not pile up. A
        // timeout here is passed over; the check after the loop decides.
        if (i % 50 == 0) platform::iterate_until(nullptr, [&] { return server.client_count() == 0; }, 2s);
    }
    // The server closes its side of a connection when it notices the end, so the count of
    // descriptors is meaningful only once no client is left.
    ASSERT_TRUE(platform::iterate_until(nullptr, [&] { return server.client_count() == 0; }, 5s));
    EXPECT_EQ(open_descriptors(), before);
}

TEST(ServerListening, ATakenPortIsReportedAsSuch) {
    DaemonServer first{served_at("127.0.0.1", 0, DEVICE)};
    try {
        // The constructor itself listens and throws when it cannot. The flag tells a taken port
        // from other failures.
        DaemonServer second{served_at("127.0.0.1", first.port(), DEVICE)};
        FAIL() << "a second server listened on the same port";
    } catch (const ListenFailure& failure) {
        EXPECT_TRUE(failure.address_in_use) << failure.message;
    }
}

TEST(ServerListening, SocketsHandedOverAreTakenAsTheyListen) {
    // As socket activation hands them over: bound and listening already,
    // one on each loopback, and a client already waiting on the second.
    const int v4 = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(v4, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(v4, 8), 0);
    socklen_t length = sizeof address;
    // The socket was bound to port 0; this reads back the port the system chose, in network byte
    // order.
    getsockname(v4, reinterpret_cast<sockaddr*>(&address), &length);
    const int v6 = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_addr = in6addr_loopback;
    ASSERT_EQ(bind(v6, reinterpret_cast<sockaddr*>(&address6), sizeof address6), 0);
    ASSERT_EQ(listen(v6, 8), 0);
    // getsockname() overwrites the length with the size it used, and the IPv6 address is larger,
    // so it is set again.
    length = sizeof address6;
    getsockname(v6, reinterpret_cast<sockaddr*>(&address6), &length);
    // Connects before the server exists. The listening socket holds the connection until someone
    // accepts it.
    Client early(ntohs(address6.sin6_port), AF_INET6);
    ASSERT_TRUE(early.connected());

    // No address is given, as the sockets come ready made.
    DaemonServer::Config config = served_at("", 0, DEVICE);
    config.listening_fds = {v4, v6};
    DaemonServer server{config};
    EXPECT_EQ(server.port(), ntohs(address.sin_port));  // the first socket's
    EXPECT_TRUE(server.on_loopback());
    // The greeting shows that the second socket is served too, and that a connection made before
    // the server started is not lost.
    EXPECT_EQ(Parsed(early.line()).text("class"), "VERSION");
    Client client(server.port());
    EXPECT_EQ(Parsed(client.line()).text("class"), "VERSION");
}

TEST(ServerListening, IPv6LoopbackWorks) {
    DaemonServer server{served_at("::1", 0, DEVICE)};
    EXPECT_TRUE(server.on_loopback());
    Client client(server.port(), AF_INET6);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(Parsed(client.line()).text("class"), "VERSION");
}

TEST(ServerListening, OnlyLoopbackAddressesCountAsLoopback) {
    // The whole 127 block counts, not just 127.0.0.1. The addresses below that stand for every
    // interface do not, since they can be reached from outside, and neither does an IPv4 address
    // written in IPv6 form when it is not a loopback one.
    for (const char* host : {"127.0.0.1", "127.5.5.5", "::1"}) EXPECT_TRUE(is_loopback_address(host)) << host;
    for (const char* host : {"0.0.0.0", "::", "192.168.1.10", "10.0.0.1", "::ffff:192.168.1.10"})
        EXPECT_FALSE(is_loopback_address(host)) << host;
    // Asks a running server the same question, on an address of the block other than the usual
    // one, which Linux lets a program bind without further setup.
    EXPECT_TRUE(DaemonServer{served_at("127.0.0.2", 0)}.on_loopback());
}

}  // namespace
}  // namespace trevanqo::tools::serve
