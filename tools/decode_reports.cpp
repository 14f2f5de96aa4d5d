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

// Reports go into one buffer that is written out in blocks of some KiB:
// few writes, and a live stream still flows (everything is written at the
// end of each input chunk). Each gpsd report is written in place, with
// room for its longest form made first.
class ReportWriter final : public nmea::EpochAssembler::Reports {
public:
    ReportWriter(std::string_view device, ReportFormat format) : device_(device), format_(format) {
        buffer_.resize(BLOCK + 2 * serve::report_size_max(device_, nmea::Sky{.count = nmea::Sky::MAX}));
        if (format_ == ReportFormat::Gpx) gpx(append_gpx_header);
    }
    void gst(const nmea::ErrorStatistics& gst) override {
        if (format_ == ReportFormat::Gpsd) line(serve::write_gst, gst);
    }
    void sky(const nmea::Sky& sky) override {
        if (format_ == ReportFormat::Gpsd) line(serve::write_sky, sky);
    }
    void tpv(const nmea::Fix& fix) override {
        if (format_ == ReportFormat::Gpsd) line(serve::write_tpv, fix);
        else gpx([&fix](std::string& out) { append_gpx_point(out, fix); });
    }
    void finish() {
        if (format_ == ReportFormat::Gpx) gpx(append_gpx_footer);
        flush();
    }
    void flush() {
        std::fwrite(buffer_.data(), 1, used_, stdout);
        used_ = 0;
    }

private:
    static constexpr std::size_t BLOCK = 16 * 1024;

    template <typename Report, typename Write>
    void line(Write write, const Report& report) {
        char* const at = buffer_.data() + used_;
        char* end = write(at, device_, report);
        *end++ = '\n';
        used_ = static_cast<std::size_t>(end - buffer_.data());
        if (used_ >= BLOCK) flush();
    }
    // GPX text is built in a string of its own (one point at a time).
    template <typename Append>
    void gpx(Append append) {
        text_.clear();
        append(text_);
        if (used_ + text_.size() > buffer_.size()) flush();
        if (text_.size() > buffer_.size()) {
            std::fwrite(text_.data(), 1, text_.size(), stdout);
            return;
        }
        std::memcpy(buffer_.data() + used_, text_.data(), text_.size());
        used_ += text_.size();
        if (used_ >= BLOCK) flush();
    }

    std::string_view device_;
    ReportFormat format_;
    // BLOCK and room for two reports of the most satellites beyond it.
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    std::string text_;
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
        // The end of the input ends its last line, as for the other formats.
        const bool end = n == 0;
        framer.append(end ? mender.end_of_input()
                          : mender.mend(std::string_view(chunk.data(), static_cast<std::size_t>(n)), mended));
        while (const std::optional<std::string_view> sentence = framer.next_sentence()) {
            ++counts.framed;
            const serve::NmeaFeed::Outcome out = feed.read(*sentence);
            if (out.checksum_failed) ++counts.checksum_rejected;
            else if (out.decoded.ok()) ++counts.decoded;
            else ++counts.undecoded;
            feed.assemble(out, writer);
        }
        writer.flush();
        if (end || !output_ok()) break;
    }
    if (status == 0) feed.finish(writer);
    writer.finish();
    counts.lf_only = mender.lf_only_lines();
    counts.unterminated = mender.unterminated_lines();
    counts.lone_crs = mender.lone_crs();
    return status;
}

}  // namespace trevanqo::tools
