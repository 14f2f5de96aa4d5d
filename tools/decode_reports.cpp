#include "tools/decode_reports.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "receiver/sentence_framer.h"
#include "tools/gpx_track.h"
#include "tools/line_ends.h"
#include "tools/serve/daemon_reports.h"
#include "tools/serve/nmea_feed.h"
#include "tools/standard_output.h"

namespace trevanqo::tools {

namespace {

constexpr std::size_t CHUNK = 64 * 1024;

class ReportWriter final : public nmea::EpochAssembler::Reports {
public:
    ReportWriter(std::string_view device, ReportFormat format) : device_(device), format_(format) {
        if (format_ == ReportFormat::Gpx) append_gpx_header(out_);
    }
    void gst(const nmea::ErrorStatistics& gst) override {
        if (format_ == ReportFormat::Gpsd) line(serve::append_gst, gst);
    }
    void sky(const nmea::Sky& sky) override {
        if (format_ == ReportFormat::Gpsd) line(serve::append_sky, sky);
    }
    void tpv(const nmea::Fix& fix) override {
        if (format_ == ReportFormat::Gpsd) line(serve::append_tpv, fix);
        else append_gpx_point(out_, fix);
        // Written in pieces of some KiB: few writes, and a live stream
        // still flows (everything is written at the end of each input chunk).
        if (out_.size() >= 16 * 1024) flush();
    }
    void finish() {
        if (format_ == ReportFormat::Gpx) append_gpx_footer(out_);
        flush();
    }
    void flush() {
        std::fwrite(out_.data(), 1, out_.size(), stdout);
        out_.clear();
    }

private:
    template <typename Report, typename Append>
    void line(Append append, const Report& report) {
        append(out_, device_, report);
        out_ += '\n';
    }

    std::string_view device_;
    ReportFormat format_;
    std::string out_;
};

}  // namespace

int decode_reports(int fd, const char* name, std::string_view device, ReportFormat format, ReportCounts& counts) {
    receiver::SentenceFramer framer;
    serve::NmeaFeed feed;
    ReportWriter writer(device, format);
    LineEndMender mender;
    std::string mended;
    std::vector<char> chunk(CHUNK);
    int status = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            writer.flush();
            std::fflush(stdout);
            std::fprintf(stderr, "trevanqo decode: cannot read %s: %s\n", name, std::strerror(errno));
            status = 1;
            break;
        }
        if (n == 0) break;
        framer.append(mender.mend(std::string_view(chunk.data(), static_cast<std::size_t>(n)), mended));
        while (const std::optional<std::string_view> sentence = framer.next_sentence()) {
            ++counts.framed;
            const serve::NmeaFeed::Outcome out = feed.read(*sentence);
            if (out.checksum_failed) ++counts.checksum_rejected;
            else if (out.decoded.ok()) ++counts.decoded;
            else ++counts.undecoded;
            feed.assemble(out, writer);
        }
        writer.flush();
        if (!output_ok()) break;
    }
    if (status == 0) feed.finish(writer);
    writer.finish();
    counts.lf_only = mender.lf_only_lines();
    return status;
}

}  // namespace trevanqo::tools
