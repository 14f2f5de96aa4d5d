// trevanqo decode [--format json|xml|gpsd|gpx] [--any-talker] [--accept-null-fields] [--explain] [FILE | -]
//
// Runs NMEA text through the receiver's own framing and decoder, as if it
// came from a serial line: the bytes go in the chunks they are read in
// (64 KiB at most) through a text-feed serial control, with no heartbeat,
// so no NoData and no simulator. A line ended by LF alone, as saved logs
// often have them, goes in ended by CR LF, and so does a last line without
// a line end at the end of the input (tools/line_ends.h). Memory
// stays constant however long the input. It prints one line per event on stdout:
//
//   {"event":"NewReading","latitude":L,"longitude":L,"speed":S,"direction":D,"gmt":"YYYY-MM-DDThh:mm:ssZ","locked":true}
//   {"event":"Unlocked"}
//
// Singles are in their shortest round-trip form and gmt is the Date with
// its time of day rounded to the nearest second. With --format xml a line
// is "NewReading " and the reading's XML, or the bare event name. With
// --format gpsd (TPV, SKY and GST lines, as gpsdecode -j) and --format gpx
// (one GPX track of the fixes) every sentence of the NMEA table is
// decoded instead, at full precision (tools/decode_reports.h).
//
// On stderr: the hints of tools/receiver_hints.h as they arise; with
// --explain, for each sentence not decoded to the end (an RMC that failed,
// one of another talker not taken, any checksum reject),
//
//   line N: REASON: SENTENCE
//
// with the input's line number and the receiver's own reason, control
// bytes shown as \x1b (tools/visible_bytes.h); at the end
// the summary line, and with --explain, when some RMC failed, a second
// line "failed by reason: GROUP COUNT, ..." (most frequent first). Exit status: 0 when the input was read to
// its end, 1 when it could not be read (with the system's reason), 2 for
// bad arguments.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "receiver/frm_gps.h"
#include "receiver/text_feed.h"
#include "tools/command.h"
#include "tools/decode_reports.h"
#include "tools/event_lines.h"
#include "tools/line_ends.h"
#include "tools/number_text.h"
#include "tools/receiver_hints.h"
#include "tools/standard_output.h"
#include "tools/visible_bytes.h"

namespace trevanqo::tools {
namespace {

using automation::Ref;
using receiver::frmGPS;

constexpr Option OPTIONS[] = {
    {"format", 'f', "F", "json (default), xml, gpsd (TPV/SKY/GST lines as gpsdecode -j), or gpx (a GPX 1.1 track)", "json xml gpsd gpx"},
    {"any-talker", 0, "", "decode RMC from any talker ($GNRMC, $GLRMC...), not only $GPRMC"},
    {"accept-null-fields", 0, "", "decode RMC with empty speed or course, and unlocked RMC without time and date"},
    {"explain", 'e', "", "on stderr, why each sentence that was not decoded failed, and the counts by reason"},
};

const Usage USAGE{"decode", "decode [OPTIONS] [FILE | -]",
                  "Decodes NMEA text (FILE, or standard input for - or none) with the receiver's own\n"
                  "framing and decoder, one line per event on stdout, a summary on stderr.\n",
                  OPTIONS};

constexpr std::size_t CHUNK = 64 * 1024;

enum class Format { Json, Xml, Gpx, Gpsd };

struct Options {
    Format format = Format::Json;
    bool any_talker = false;
    bool accept_null_fields = false;
    bool explain = false;
    std::string file = "-";
};

// Empty when the command must not run, with its exit status in `status`.
std::optional<Options> read_options(std::span<char* const> args, int& status) {
    const auto parsed = parse_arguments(USAGE, args, status);
    if (!parsed) return std::nullopt;
    Options o;
    for (const Arguments::Given& g : parsed->given()) {
        if (g.option->long_name == "any-talker") {
            o.any_talker = true;
        } else if (g.option->long_name == "accept-null-fields") {
            o.accept_null_fields = true;
        } else if (g.option->long_name == "explain") {
            o.explain = true;
        } else if (g.option->long_name == "format") {
            if (g.value == "json") o.format = Format::Json;
            else if (g.value == "xml") o.format = Format::Xml;
            else if (g.value == "gpx") o.format = Format::Gpx;
            else if (g.value == "gpsd") o.format = Format::Gpsd;
            else {
                status = bad_argument(USAGE, option_with_value("format", g.value), "must be json, xml, gpsd or gpx");
                return std::nullopt;
            }
        }
    }
    // The reports of gpsd and gpx come from the NMEA table, which has no
    // reasons to give: said at once rather than a silent --explain.
    if (o.explain && (o.format == Format::Gpsd || o.format == Format::Gpx)) {
        status = bad_argument(USAGE, "--explain", "tells why RMC was not decoded: give it with --format json or xml");
        return std::nullopt;
    }
    const auto& operands = parsed->operands();
    if (operands.size() > 1) {
        status = bad_argument(USAGE, operands[1], "only one input may be named");
        return std::nullopt;
    }
    if (!operands.empty()) o.file = std::string(operands[0]);
    return o;
}

// Prints each event as it is raised.
class EventPrinter final : public receiver::ReceiverEvents {
public:
    explicit EventPrinter(Format format) : format_(format) {}

    void NewReading(Ref<GPS_Reading>& Position) override {
        line_.clear();
        const ReadingValues values{Position->Latitude(),  Position->Longitude(), Position->Speed(),
                                   Position->Direction(), Position->GMT(),       Position->Locked()};
        if (format_ == Format::Xml) {
            line_ = "NewReading " + Position->XML();
        } else {
            append_json_new_reading(line_, values);
        }
        print();
    }
    void Unlocked() override { bare("Unlocked"); }
    void NoData() override { bare("NoData"); }

private:
    void bare(std::string_view name) {
        line_.clear();
        if (format_ == Format::Xml) line_ = name;
        else append_json_event(line_, name);
        print();
    }
    void print() {
        line_.push_back('\n');
        write();
    }
    void write() { std::fwrite(line_.data(), 1, line_.size(), stdout); }

    Format format_;
    std::string line_;
};

// What --explain prints as it goes, and the failures it counts by reason.
class Explanation {
public:
    void saw(const receiver::SentenceOutcome& outcome) {
        using receiver::SentenceResult;
        if (outcome.result == SentenceResult::Decoded || outcome.result == SentenceResult::NotRmc) return;
        line_ = "line ";
        append_integer(line_, static_cast<std::int64_t>(outcome.line));
        line_ += ": ";
        // The sentence's bytes, and the reason that may quote them, with
        // control bytes made visible: the input never reaches the terminal raw.
        append_visible(line_, outcome.reason);
        line_ += ": ";
        append_visible(line_, outcome.sentence);
        line_ += '\n';
        std::fwrite(line_.data(), 1, line_.size(), stderr);
        if (outcome.result != SentenceResult::Failed) return;
        for (auto& [group, count] : failures_)
            if (group == outcome.reason_group) return void(++count);
        failures_.emplace_back(std::string(outcome.reason_group), 1);
    }

    // "failed by reason: field 8 (course) is empty 300, ...", most
    // frequent first; nothing when no RMC failed.
    void print_counts() {
        if (failures_.empty()) return;
        std::stable_sort(failures_.begin(), failures_.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        std::string text = "failed by reason:";
        for (std::size_t i = 0; i < failures_.size(); ++i) {
            text += i == 0 ? " " : ", ";
            text += failures_[i].first + " " + std::to_string(failures_[i].second);
        }
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stderr);
    }

private:
    std::string line_;
    // Few: the groups leave the fields' values out.
    std::vector<std::pair<std::string, std::uint64_t>> failures_;
};

// A log of CR-only lines is one line to the framing.
void hint_at_cr_only_lines(unsigned long long framed, unsigned long long unterminated, unsigned long long lone_crs) {
    if (framed <= unterminated && lone_crs > 0)
        std::fprintf(stderr,
                     "trevanqo: the input ends its lines with CR alone (%llu of them), and lines end with CR LF or "
                     "LF: convert them first, as with tr '\\r' '\\n'\n",
                     lone_crs);
}

void print_summary(const receiver::DecodeStatistics& s, const LineEndMender& line_ends) {
    std::fprintf(stderr,
                 "framed %llu, decoded %llu, checksum-rejected %llu, failed %llu, other-talker %llu, lf-only %llu, "
                 "unterminated %llu\n",
                 static_cast<unsigned long long>(s.framed), static_cast<unsigned long long>(s.decoded),
                 static_cast<unsigned long long>(s.checksum_rejected), static_cast<unsigned long long>(s.failed),
                 static_cast<unsigned long long>(s.other_talker),
                 static_cast<unsigned long long>(line_ends.lf_only_lines()),
                 static_cast<unsigned long long>(line_ends.unterminated_lines()));
    hint_at_cr_only_lines(s.framed, line_ends.unterminated_lines(), line_ends.lone_crs());
}

int decode_main(std::span<char* const> args) {
    int status = 0;
    const std::optional<Options> options = read_options(args, status);
    if (!options) return status;
    const bool from_stdin = options->file == "-";
    const char* name = from_stdin ? "standard input" : options->file.c_str();
    const int fd = from_stdin ? STDIN_FILENO : ::open(options->file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "trevanqo decode: cannot open %s: %s\n", name, std::strerror(errno));
        return 1;
    }

    if (options->format == Format::Gpx || options->format == Format::Gpsd) {
        ReportCounts counts;
        status = decode_reports(fd, name, from_stdin ? "stdin" : options->file,
                                options->format == Format::Gpx ? ReportFormat::Gpx : ReportFormat::Gpsd, counts);
        if (!from_stdin) ::close(fd);
        if (status == 0) status = finish_output(USAGE);
        if (status == 0) {
            std::fprintf(stderr,
                         "framed %llu, decoded %llu, checksum-rejected %llu, not decoded %llu, lf-only %llu, "
                         "unterminated %llu\n",
                         counts.framed, counts.decoded, counts.checksum_rejected, counts.undecoded, counts.lf_only,
                         counts.unterminated);
            hint_at_cr_only_lines(counts.framed, counts.unterminated, counts.lone_crs);
        }
        return status;
    }

    auto platform = std::make_shared<receiver::TextFeedPlatform>();
    EventPrinter printer(options->format);
    const Ref<frmGPS> receiver = frmGPS::create(platform);
    receiver->set_events(&printer);
    receiver->Accept_Any_Talker(options->any_talker);
    receiver->Accept_Null_Fields(options->accept_null_fields);
    ReceiverHints hints(options->any_talker, options->accept_null_fields, [](const std::string& hint) {
        std::fprintf(stderr, "%s\n", hint.c_str());
    });
    Explanation explanation;
    // Watching every sentence costs a call each: only while there is
    // something to tell.
    bool observing = false;
    auto observe = [&](bool on) {
        if (on == observing) return;
        observing = on;
        if (!on) return receiver->set_sentence_observer(nullptr);
        receiver->set_sentence_observer([&, explain = options->explain](const receiver::SentenceOutcome& outcome) {
            if (explain) explanation.saw(outcome);
            hints.saw(outcome);
        });
    };
    observe(options->explain || !hints.done());
    receiver->Enable();

    // read(2) hands on what a pipe holds at once, so events follow a live
    // stream without waiting for a full chunk.
    std::vector<char> chunk(CHUNK);
    LineEndMender mender;
    std::string mended;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::fflush(stdout);
            std::fprintf(stderr, "trevanqo decode: cannot read %s: %s\n", name, std::strerror(errno));
            status = 1;
            break;
        }
        if (n == 0) break;
        platform->feed(mender.mend(std::string_view(chunk.data(), static_cast<std::size_t>(n)), mended));
        if (!options->explain && hints.done()) observe(false);
        if (!output_ok()) {
            status = report_output_failure(USAGE);
            break;
        }
    }
    if (!from_stdin) ::close(fd);
    // The end of the input ends its last line.
    if (status == 0) platform->feed(mender.end_of_input());
    observe(false);
    receiver->detach();
    if (status == 0) status = finish_output(USAGE);
    if (status == 0) print_summary(receiver->statistics(), mender);
    if (status == 0 && options->explain) explanation.print_counts();
    return status;
}

const Command registration{"decode", "decode NMEA text through the receiver, one line per event", USAGE,
                           &decode_main};

}  // namespace
}  // namespace trevanqo::tools
