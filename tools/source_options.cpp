/*
 * Turns parsed arguments into a SourceOptions and refuses bad values and contradictory
 * combinations. Each value is checked as it is stored, while the checks across options wait until
 * the loop has seen them all, so the order on the command line does not matter to them.
 * parse_source_command puts the steps together for commands without operands and stops at the
 * first one that fails.
 */
#include "tools/source_options.h"

#include <charconv>
#include <cmath>

#include "platform/line_settings.h"

namespace trevanqo::tools {

namespace {

// The whole text must be a number: from_chars takes no leading space or plus sign, and "12x" fails
// because `end` stops at the x. `out` may still have been overwritten then (here with 12), so use
// it only after true.
template <class Number>
bool parse_number(std::string_view text, Number& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Why the serial control would refuse `text`, or empty when it takes it.
std::string settings_problem(std::string_view text) {
    const platform::ParsedSettings parsed = platform::parse_line_settings(text);
    if (std::holds_alternative<platform::MalformedSettings>(parsed))
        return "not baud,parity,data,stop (e.g. 4800,N,8,1: parity N, E, O, M or S; 5 to 8 data bits; 1 or 2 "
               "stop bits)";
    if (const auto* unsupported = std::get_if<platform::UnsupportedSettings>(&parsed)) return unsupported->reason;
    return {};
}

}  // namespace

// `out` may be partly filled when this returns nonzero. Names that match no branch are passed over
// without an error, which lets a command keep options of its own in the same table.
int read_source_options(const Usage& usage, const Arguments& args, SourceOptions& out) {
    for (const Arguments::Given& g : args.given()) {
        const std::string_view name = g.option->long_name;
        const std::string_view v = g.value;
        auto bad = [&](std::string_view why) { return bad_argument(usage, option_with_value(name, v), why); };
        if (name == "port") {
            if (!parse_number(v, out.port) || out.port < 1 || out.port > 32767) return bad("must be from 1 to 32767");
            out.port_given = true;
        } else if (name == "device") {
            if (v.empty()) return bad("must name a device");
            out.device = v;
        } else if (name == "settings") {
            if (const std::string problem = settings_problem(v); !problem.empty()) return bad(problem);
            out.settings = v;
        } else if (name == "simulate") {
            out.simulate = true;
        } else if (name == "replay") {
            if (v.empty()) return bad("must name a file, or - for standard input");
            out.replay = v;
        } else if (name == "speed") {
            // from_chars also reads "inf" and "nan". A NaN compares false with both bounds, so
            // without isfinite it would pass the range check.
            if (!parse_number(v, out.speed) || !std::isfinite(out.speed) || out.speed < MIN_REPLAY_SPEED ||
                out.speed > MAX_REPLAY_SPEED)
                return bad("must be a number from 0.01 to 10000");
        } else if (name == "max-gap") {
            if (!parse_number(v, out.max_gap_s) || !std::isfinite(out.max_gap_s) || out.max_gap_s < 0.0 ||
                out.max_gap_s > MAX_REPLAY_GAP_S)
                return bad("must be a number of seconds from 0 to 3600");
        } else if (name == "any-talker") {
            out.any_talker = true;
        } else if (name == "accept-null-fields") {
            out.accept_null_fields = true;
        }
    }
    // `port` is 1 by default, so only port_given tells an explicit --port 1 from none.
    if (!out.device.empty() && out.port_given)
        return bad_argument(usage, "--device", "names the port's device itself: give --device or --port, not both");
    if (!out.device.empty() && !out.replay.empty())
        return bad_argument(usage, "--replay", "replays over a device of its own: give --replay or --device, not both");
    // The defaults of speed and max_gap_s cannot show whether the option was given, so `args` is
    // asked. The bundled sample drive is a replay too: --speed 10 alone is accepted, but --speed
    // 10 with --simulate is refused.
    if (args.has("speed") && out.replay.empty() && !out.sample_drive())
        return bad_argument(usage, "--speed", "paces a replay: give it with --replay");
    if (args.has("max-gap") && out.replay.empty() && !out.sample_drive())
        return bad_argument(usage, "--max-gap", "paces a replay: give it with --replay");
    return 0;
}

std::optional<Arguments> parse_source_command(const Usage& usage, std::span<char* const> args, SourceOptions& source,
                                              int& status) {
    auto parsed = parse_arguments(usage, args, status);
    if (!parsed) return std::nullopt;
    if (!parsed->operands().empty()) {
        status = bad_argument(usage, parsed->operands().front(), "takes no operands");
        return std::nullopt;
    }
    if ((status = read_source_options(usage, *parsed, source)) != 0) return std::nullopt;
    return parsed;
}

}  // namespace trevanqo::tools
