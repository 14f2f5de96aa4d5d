// trevanqo nav FROM TO [--metric M] [--time T]
//
// Navigation between two readings, in the spirit of a geodesic calculator.
// FROM and TO are lat,lon[,speed[,direction]] with "." as the decimal point
// whatever the locale; missing values are 0. It prints one line per
// quantity (bearing, distance, latitude_rate, longitude_rate,
// relative_speed, relative_direction, ete, vmg): the name, a space and the
// value, a Single in its shortest round-trip form, ete as an integer. A
// quantity whose computation fails is left out of stdout; stderr gets
// "trevanqo nav: NAME error 0xXXXXXXXX DESCRIPTION" for it, and the tool
// exits 1 once the others are printed. Bad arguments exit 2
// (tools/options.h), among them numbers that are not finite; a southern
// latitude (-35.5,20) is an operand, not an option. Any integer metric
// goes through as that number, so the invalid-metric error can be seen.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "automation/error.h"
#include "reading/gps_reading.h"
#include "reading/navigation.h"
#include "tools/command.h"
#include "tools/number_text.h"
#include "tools/standard_output.h"

namespace trevanqo::tools {
namespace {

constexpr Option OPTIONS[] = {
    {"metric", 'm', "M", "distance metric: 1-4 or great-circle, city-block, naive-euclidean, naive-city-block (default 1)",
     "great-circle city-block naive-euclidean naive-city-block"},
    {"time", 't', "T", "time metric for ete: 1-4 or rendezvous, analytic-max, analytic-avg, relative (default 1)",
     "rendezvous analytic-max analytic-avg relative"},
};

const Usage USAGE{"nav", "nav [OPTIONS] FROM TO",
                  "Navigation from the reading FROM to the reading TO, one line per quantity.\n"
                  "  FROM, TO  lat,lon[,speed[,direction]]: latitude and longitude in degrees (north and\n"
                  "            east positive), speed in knots, direction in degrees from true north;\n"
                  "            \".\" as the decimal point whatever the locale; missing values are 0.\n"
                  "Units of the output: bearing, relative_direction in degrees; distance in statute miles;\n"
                  "latitude_rate, longitude_rate, relative_speed, vmg in knots; ete in seconds.\n",
                  OPTIONS};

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
    // from_chars reads "nan" and "inf", which no position or speed is.
    if constexpr (std::is_floating_point_v<Number>)
        if (!std::isfinite(value)) return std::nullopt;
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

// The request, or the exit status when the command must not run.
std::optional<Request> parse(std::span<char* const> args, int& status) {
    const auto parsed = parse_arguments(USAGE, args, status);
    if (!parsed) return std::nullopt;
    Request request;
    for (const Arguments::Given& g : parsed->given()) {
        const bool is_metric = g.option->long_name == "metric";
        const auto value = metric_of(g.value, is_metric ? std::span<const NamedValue>(DISTANCE_METRICS)
                                                         : std::span<const NamedValue>(TIME_METRICS));
        if (!value) {
            status = bad_argument(USAGE, option_with_value(g.option->long_name, g.value),
                                  is_metric ? "not a distance metric (1-4 or a name listed below)"
                                            : "not a time metric (1-4 or a name listed below)");
            return std::nullopt;
        }
        (is_metric ? request.metric : request.time) = *value;
    }
    const auto& positions = parsed->operands();
    if (positions.size() != 2) {
        status = bad_argument(USAGE, positions.size() < 2 ? (positions.empty() ? "FROM" : "TO") : positions[2],
                              positions.size() < 2 ? "missing" : "one operand too many: give FROM and TO");
        return std::nullopt;
    }
    const auto from = position_of(positions[0]);
    const auto to = position_of(positions[1]);
    if (!from || !to) {
        status = bad_argument(USAGE, from ? positions[1] : positions[0],
                              "not lat,lon[,speed[,direction]] (two to four numbers, \".\" as the decimal point)");
        return std::nullopt;
    }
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
        begin(name);
        // A product with a zero speed may be a negative zero: "vmg 0", not "vmg -0".
        append_shortest(text_, v == 0.0f ? 0.0f : v);
        text_ += '\n';
    }
    void value(std::string_view name, std::int32_t v) {
        begin(name);
        append_integer(text_, v);
        text_ += '\n';
    }
    // A quantity that failed goes to stderr: "trevanqo nav: distance error 0x80040201 ...".
    void error(std::string_view name, const automation::Error& e) {
        char hex[8];
        std::uint32_t bits = static_cast<std::uint32_t>(e.number());
        for (int i = 7; i >= 0; --i, bits >>= 4) hex[i] = "0123456789ABCDEF"[bits & 0xF];
        errors_ += message_prefix(USAGE);
        errors_ += name;
        errors_ += " error 0x";
        errors_.append(hex, sizeof hex);
        errors_ += ' ';
        errors_ += e.description();
        errors_ += '\n';
    }
    // The output of a two-output method: its value if it was written, the
    // error otherwise.
    void output(std::string_view name, const navigation::Output& out, const std::optional<automation::Error>& e) {
        if (out.written()) value(name, out.value());
        else error(name, *e);
    }
    const std::string& text() const { return text_; }
    const std::string& errors() const { return errors_; }

private:
    void begin(std::string_view name) {
        text_ += name;
        text_ += ' ';
    }
    std::string text_;
    std::string errors_;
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
    int status = 0;
    const std::optional<Request> request = parse(args, status);
    if (!request) return status;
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
    const int output_status = finish_output(USAGE);
    std::fwrite(report.errors().data(), 1, report.errors().size(), stderr);
    return output_status != 0 ? output_status : report.errors().empty() ? 0 : 1;
}

const Command registration{"nav", "bearing, distance, motion, ete and vmg between two readings", USAGE,
                           &nav_main};

}  // namespace
}  // namespace trevanqo::tools
