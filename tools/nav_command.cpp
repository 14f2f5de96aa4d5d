// trevanqo nav FROM TO [--metric M] [--time T]
//
// Navigation between two readings, in the spirit of a geodesic calculator.
// FROM and TO are lat,lon[,speed[,direction]] with "." as the decimal point
// whatever the locale; missing values are 0. It prints one line per
// quantity (bearing, distance, latitude_rate, longitude_rate,
// relative_speed, relative_direction, ete, vmg): the name, a space and the
// value, a Single in its shortest round-trip form, ete as an integer. A
// quantity whose computation fails prints "NAME error 0xXXXXXXXX
// DESCRIPTION" instead, and the tool still exits 0. Bad arguments print the
// usage on stderr and exit 2.
//
// Options are recognised by their names only, so a positional argument may
// begin with "-" (a southern latitude: -35.5,20). Any integer metric goes
// through as that number, so the invalid-metric error can be seen.
#include <charconv>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation/error.h"
#include "reading/gps_reading.h"
#include "reading/navigation.h"
#include "tools/command.h"

namespace trevanqo::tools {
namespace {

constexpr std::string_view USAGE =
    "usage: trevanqo nav FROM TO [--metric M] [--time T]\n"
    "  FROM, TO    lat,lon[,speed[,direction]], \".\" as the decimal point, missing values 0\n"
    "  --metric M  1-4 or great-circle, city-block, naive-euclidean, naive-city-block (default 1)\n"
    "  --time T    1-4 or rendezvous, analytic-max, analytic-avg, relative (default 1)\n";

struct NamedValue {
    std::string_view name;
    std::int32_t value;
};

constexpr NamedValue DISTANCE_METRICS[] = {
    {"great-circle", Distance_GreatCircle},
    {"city-block", Distance_CityBlock},
    {"naive-euclidean", Distance_NaiveEuclidean},
    {"naive-city-block", Distance_NaiveCityBlock},
};
constexpr NamedValue TIME_METRICS[] = {
    {"rendezvous", Time_Rendezvous},
    {"analytic-max", Time_AnalyticMax},
    {"analytic-avg", Time_AnalyticAvg},
    {"relative", Time_Relative},
};

struct Position {
    float values[4] = {0, 0, 0, 0};  // latitude, longitude, speed, direction
};

struct Request {
    Position from, to;
    std::int32_t metric = Distance_GreatCircle;
    std::int32_t time = Time_Rendezvous;
};

template <class Number>
std::optional<Number> number_of(std::string_view text) {
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<Position> position_of(std::string_view text) {
    Position p;
    std::size_t count = 0;
    while (true) {
        const std::size_t comma = text.find(',');
        if (count == 4) return std::nullopt;
        const std::optional<float> value = number_of<float>(text.substr(0, comma));
        if (!value) return std::nullopt;
        p.values[count++] = *value;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (count < 2) return std::nullopt;
    return p;
}

std::optional<std::int32_t> metric_of(std::string_view text, std::span<const NamedValue> names) {
    for (const NamedValue& n : names)
        if (n.name == text) return n.value;
    return number_of<std::int32_t>(text);
}

// The request, or none when the arguments are bad.
std::optional<Request> parse(std::span<char* const> args) {
    Request request;
    std::vector<std::string_view> positions;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        std::optional<std::string_view> metric, time;
        if (arg == "--metric" || arg == "--time") {
            if (i + 1 == args.size()) return std::nullopt;
            (arg == "--metric" ? metric : time) = std::string_view(args[++i]);
        } else if (arg.starts_with("--metric=")) {
            metric = arg.substr(9);
        } else if (arg.starts_with("--time=")) {
            time = arg.substr(7);
        } else {
            positions.push_back(arg);
            continue;
        }
        if (metric) {
            const auto value = metric_of(*metric, DISTANCE_METRICS);
            if (!value) return std::nullopt;
            request.metric = *value;
        }
        if (time) {
            const auto value = metric_of(*time, TIME_METRICS);
            if (!value) return std::nullopt;
            request.time = *value;
        }
    }
    if (positions.size() != 2) return std::nullopt;
    const auto from = position_of(positions[0]);
    const auto to = position_of(positions[1]);
    if (!from || !to) return std::nullopt;
    request.from = *from;
    request.to = *to;
    return request;
}

Ref<GPS_Reading> reading_at(const Position& p) {
    Ref<GPS_Reading> r = GPS_Reading::create();
    r->Latitude(p.values[0]);
    r->Longitude(p.values[1]);
    r->Speed(p.values[2]);
    r->Direction(p.values[3]);
    return r;
}

class Report {
public:
    void value(std::string_view name, float v) {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        line(name, std::string_view(buffer, end - buffer));
    }
    void value(std::string_view name, std::int32_t v) {
        char buffer[16];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        line(name, std::string_view(buffer, end - buffer));
    }
    void error(std::string_view name, const automation::Error& e) {
        char hex[8];
        std::uint32_t bits = static_cast<std::uint32_t>(e.number());
        for (int i = 7; i >= 0; --i, bits >>= 4) hex[i] = "0123456789ABCDEF"[bits & 0xF];
        text_ += name;
        text_ += " error 0x";
        text_.append(hex, sizeof hex);
        text_ += ' ';
        text_ += e.description();
        text_ += '\n';
    }
    // The output of a two-output method: its value if it was written, the
    // error otherwise.
    void output(std::string_view name, const navigation::Output& out, const std::optional<automation::Error>& e) {
        if (out.written()) value(name, out.value());
        else error(name, *e);
    }
    const std::string& text() const { return text_; }

private:
    void line(std::string_view name, std::string_view v) {
        text_ += name;
        text_ += ' ';
        text_ += v;
        text_ += '\n';
    }
    std::string text_;
};

template <class Compute>
void report_value(Report& report, std::string_view name, Compute compute) {
    try {
        report.value(name, compute());
    } catch (const automation::Error& e) {
        report.error(name, e);
    }
}

int nav_main(std::span<char* const> args) {
    if (args.size() == 1 && std::string_view(args[0]) == "--help") {
        std::fwrite(USAGE.data(), 1, USAGE.size(), stdout);
        return 0;
    }
    const std::optional<Request> request = parse(args);
    if (!request) {
        std::fwrite(USAGE.data(), 1, USAGE.size(), stderr);
        return 2;
    }
    const Ref<GPS_Reading> T = reading_at(request->from);
    const Variant A(reading_at(request->to));
    const auto metric = static_cast<Distance_Metric_Enum>(request->metric);
    const auto time = static_cast<Time_Metric_Enum>(request->time);

    Report report;
    report_value(report, "bearing", [&] { return T->Bearing_To(A); });
    report_value(report, "distance", [&] { return T->Distance_To(A, metric); });
    {
        float north = 0, east = 0;
        navigation::Output north_out(north), east_out(east);
        std::optional<automation::Error> failure;
        try {
            navigation::relative_motion_components(*T, A, north_out, east_out);
        } catch (const automation::Error& e) {
            failure = e;
        }
        report.output("latitude_rate", north_out, failure);
        report.output("longitude_rate", east_out, failure);
    }
    {
        float speed = 0, direction = 0;
        navigation::Output speed_out(speed), direction_out(direction);
        std::optional<automation::Error> failure;
        try {
            navigation::relative_velocity(*T, A, speed_out, direction_out);
        } catch (const automation::Error& e) {
            failure = e;
        }
        report.output("relative_speed", speed_out, failure);
        report.output("relative_direction", direction_out, failure);
    }
    report_value(report, "ete", [&] { return T->ETE(A, time, metric); });
    report_value(report, "vmg", [&] { return T->VMG(A); });
    std::fwrite(report.text().data(), 1, report.text().size(), stdout);
    return 0;
}

const Command registration{"nav", "navigation between two readings (bearing, distance, motion, ete, vmg)", &nav_main};

}  // namespace
}  // namespace trevanqo::tools
