// Joins the updates of one reporting cycle into a fix, as the GPS daemon
// does. A receiver sends a burst of sentences for each fix, all with the
// same time of day or none (GSA, GSV, VTG). An epoch closes:
// - when a sentence brings a new time of day: the epoch before it is
//   complete; and the sentence that came last before the new time is
//   taken as the one that ends this receiver's cycles;
// - at that cycle-ending sentence in later cycles (for GSV, at the last
//   message of its series), so the report goes out without waiting for
//   the next cycle.
// GST is reported as it comes. The assembler owns no I/O: the caller
// feeds updates and reads the reports that closed.
//
// Nothing is carried from one cycle into the next but what receivers
// send less often than each cycle: the date (GGA and GLL have none: the
// last RMC or ZDA date, turned over at midnight), the satellites used
// until a new GSA, the DOPs until a new GSA, and the satellites in view
// until a new GSV (for the geometry of the DOPs); and the previous fix,
// for the climb. A GSV series that ends after its cycle was reported has
// its own SKY at once.
#pragma once

#include <span>

#include "nmea/dilution.h"
#include "nmea/epoch.h"

namespace trevanqo::nmea {

class EpochAssembler {
public:
    // Takes the reports as they become ready, in the order a daemon sends
    // them: GST as it comes, and for each cycle its TPV, then its SKY
    // when it had GSV. One sentence may close two cycles: the first new
    // time, which also shows that every sentence ends its own cycle.
    class Reports {
    public:
        virtual void gst(const ErrorStatistics&) {}
        virtual void sky(const Sky&) {}
        virtual void tpv(const Fix&) {}

    protected:
        ~Reports() = default;
    };

    void add(const SentenceUpdate& update, Reports& out);
    // The input ended: the open cycle's reports.
    void finish(Reports& out);

    // The last TPV and GST, valid once reported (the SKY is only lent to
    // Reports::sky: it is the sky the next cycle builds on).
    const Fix& fix() const { return reported_fix_; }
    const ErrorStatistics& gst() const { return gst_; }

private:
    struct Key {
        SentenceName sentence;
        std::array<char, 2> talker;
        friend bool operator==(const Key&, const Key&) = default;
    };

    void close(Reports& out);
    Dilution sky_dilution();  // also sets each satellite's used flag
    // geometry_dilution() of the satellites used, kept for the next call.
    const std::optional<GeometryDilution>& geometry(std::span<const LineOfSight> sight);
    void report_sky(std::optional<double> time, const Dilution& dops, Reports& out);
    void merge(const SentenceUpdate& u);
    void merge_gsv(const SentenceUpdate& u);
    std::optional<double> timestamp(double time_of_day);

    // The open cycle.
    bool open_ = false;
    bool reported_ = false;  // the open cycle's reports went out at its ender
    std::optional<double> time_of_day_;
    Fix fix_;
    bool gsa_seen_ = false;
    std::optional<int> gga_quality_;
    std::optional<bool> rmc_valid_;
    std::optional<char> mode_indicator_;
    Dilution dops_;
    std::optional<double> gst_lat_, gst_lon_, gst_alt_;
    Sky sky_;
    bool gsv_seen_ = false;
    bool sky_pending_ = false;  // satellites came since the last SKY
    std::array<char, 2> gsv_talker_{};  // the series under way

    // Across cycles.
    std::optional<CalendarDate> date_;
    std::optional<double> last_time_of_day_;
    std::array<SatelliteId, 64> used_{};
    int used_count_ = 0;
    bool used_fresh_ = false;  // a GSA of the open cycle replaced the list
    std::optional<Key> last_key_;
    std::optional<Key> ender_;
    Fix reported_fix_;
    ErrorStatistics gst_;
    long fixes_ = 0;
    // The last lines of sight and their dilution.
    bool geometry_known_ = false;
    std::array<LineOfSight, Sky::MAX> geometry_sight_;
    std::size_t geometry_sights_ = 0;
    std::optional<GeometryDilution> geometry_;
};

}  // namespace trevanqo::nmea
