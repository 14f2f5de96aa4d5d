#include "nmea/epoch_assembler.h"

#include <algorithm>
#include <cmath>

#include "nmea/dilution.h"

namespace trevanqo::nmea {

namespace {

constexpr double METRES_PER_SECOND_PER_KNOT = 1852.0 / 3600.0;

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CalendarDate civil_from_days(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

// Longitude within [-180, 180), and no negative zero for either angle.
double normal_longitude(double lon) {
    if (lon >= 180.0) lon -= 360.0;
    else if (lon < -180.0) lon += 360.0;
    return lon + 0.0;
}

FixStatus status_of_quality(int quality) {
    switch (quality) {
    case 2: return FixStatus::Dgps;
    case 4: return FixStatus::RtkFixed;
    case 5: return FixStatus::RtkFloat;
    case 6: return FixStatus::DeadReckoning;
    case 7: return FixStatus::Surveyed;
    case 8: return FixStatus::Simulated;
    default: return quality == 0 ? FixStatus::Unknown : FixStatus::Gps;  // 1 GPS, 3 PPS
    }
}

FixStatus status_of_mode_indicator(char mode) {
    switch (mode) {
    case 'D': return FixStatus::Dgps;
    case 'R': return FixStatus::RtkFixed;
    case 'F': return FixStatus::RtkFloat;
    case 'E': return FixStatus::DeadReckoning;
    case 'M': return FixStatus::Surveyed;
    case 'S': return FixStatus::Simulated;
    case 'N': return FixStatus::Unknown;
    default: return FixStatus::Gps;  // A autonomous, P precise
    }
}

}  // namespace

int Sky::used_count() const {
    int n = 0;
    for (int i = 0; i < count; ++i) n += satellites[static_cast<std::size_t>(i)].used;
    return n;
}

std::optional<double> EpochAssembler::timestamp(double time_of_day) {
    if (!date_) return std::nullopt;
    return static_cast<double>(days_from_civil(date_->year, date_->month, date_->day)) * 86400.0 + time_of_day;
}

void EpochAssembler::add(const SentenceUpdate& u, Reports& out) {
    const Key key{u.sentence, u.talker};
    if (u.time_of_day && time_of_day_ && *u.time_of_day != *time_of_day_) {
        if (!ender_ && last_key_) ender_ = last_key_;
        if (!reported_) close(out);
        open_ = false;
    }
    if (!open_ || reported_) {
        // A fresh cycle; what carries over is kept in the members below it.
        open_ = true;
        reported_ = false;
        time_of_day_.reset();
        fix_ = Fix{};
        gsa_seen_ = false;
        gga_quality_.reset();
        rmc_valid_.reset();
        mode_indicator_.reset();
        gsv_seen_ = false;
        used_fresh_ = false;
    }
    if (u.sentence == SentenceName::GST) {
        gst_ = ErrorStatistics{};
        if (u.time_of_day) gst_.time = timestamp(*u.time_of_day);
        gst_.rms = u.range_rms;
        gst_.major = u.major_axis;
        gst_.minor = u.minor_axis;
        gst_.orient = u.orientation;
        gst_.lat = u.latitude_error;
        gst_.lon = u.longitude_error;
        gst_.alt = u.altitude_error;
        out.gst(gst_);
    }
    merge(u);
    const bool series_end = u.sentence != SentenceName::GSV || u.gsv_message == u.gsv_messages;
    if (ender_ && key == *ender_ && series_end && !reported_) {
        close(out);
        reported_ = true;
    }
    if (series_end) last_key_ = key;
    // A GSV series after the report of its cycle, before the next cycle's
    // time (receivers that send the sky after the fix, or less often):
    // its SKY goes out as the series ends, with the time of that report.
    if (u.sentence == SentenceName::GSV && series_end && !time_of_day_ && fixes_ > 0 && ender_ &&
        !(key == *ender_)) {
        report_sky(reported_fix_.time, sky_dilution(), out);
    }
}

void EpochAssembler::finish(Reports& out) {
    if (open_ && !reported_) close(out);
    open_ = false;
}

void EpochAssembler::merge(const SentenceUpdate& u) {
    if (u.date) date_ = u.date;
    if (u.time_of_day) {
        // A cycle without a date of its own: past midnight, the next day.
        if (!u.date && date_ && last_time_of_day_ && *u.time_of_day + 43200.0 < *last_time_of_day_)
            date_ = civil_from_days(days_from_civil(date_->year, date_->month, date_->day) + 1);
        last_time_of_day_ = u.time_of_day;
        if (!time_of_day_) time_of_day_ = u.time_of_day;
    }
    switch (u.sentence) {
    case SentenceName::RMC:
    case SentenceName::GLL:
        rmc_valid_ = u.valid;
        if (u.mode_indicator) mode_indicator_ = u.mode_indicator;
        if (u.valid == true && u.mode_indicator != 'N') {
            if (u.latitude) fix_.latitude = u.latitude;
            if (u.longitude) fix_.longitude = u.longitude;
        }
        break;
    case SentenceName::GGA:
        gga_quality_ = u.quality;
        if (u.quality.value_or(0) > 0) {
            if (u.latitude) fix_.latitude = u.latitude;
            if (u.longitude) fix_.longitude = u.longitude;
            if (u.altitude_msl) fix_.altitude_msl = u.altitude_msl;
            if (u.geoid_separation) fix_.geoid_separation = u.geoid_separation;
        }
        if (u.hdop && !gsa_seen_) dops_ = Dilution{.hdop = u.hdop};
        if (u.satellites_used) fix_.satellites_used = u.satellites_used;
        break;
    case SentenceName::GSA:
        // The cycle's first GSA replaces the DOPs; a cycle without one
        // keeps the last (the receivers that send GSA less often).
        if (!gsa_seen_) dops_ = Dilution{};
        gsa_seen_ = true;
        if (u.fix_mode) fix_.mode = *u.fix_mode;
        if (u.pdop) dops_.pdop = u.pdop;
        if (u.hdop) dops_.hdop = u.hdop;
        if (u.vdop) dops_.vdop = u.vdop;
        if (!used_fresh_) {
            used_fresh_ = true;
            used_count_ = 0;
        }
        for (int i = 0; i < u.used_count && used_count_ < static_cast<int>(used_.size()); ++i)
            used_[static_cast<std::size_t>(used_count_++)] = u.used[static_cast<std::size_t>(i)];
        break;
    case SentenceName::GSV:
        merge_gsv(u);
        break;
    case SentenceName::VTG:
        if (u.mode_indicator && !mode_indicator_) mode_indicator_ = u.mode_indicator;
        break;
    case SentenceName::ZDA:
    case SentenceName::GST:
        break;
    }
    if (u.sentence == SentenceName::RMC || u.sentence == SentenceName::VTG) {
        if (u.mode_indicator != 'N' && u.valid != false) {
            if (u.speed_knots) fix_.speed = *u.speed_knots * METRES_PER_SECOND_PER_KNOT;
            if (u.track) fix_.track = *u.track;
        }
        if (u.magnetic_variation) fix_.magnetic_variation = u.magnetic_variation;
    }
}

void EpochAssembler::merge_gsv(const SentenceUpdate& u) {
    // The cycle's first GSV replaces the sky; a cycle without GSV keeps
    // the last one for the geometry of its DOPs.
    if (!gsv_seen_) sky_.count = 0;
    gsv_seen_ = true;
    sky_pending_ = true;
    for (int i = 0; i < u.in_view_count; ++i) {
        const SatelliteInView& view = u.in_view[static_cast<std::size_t>(i)];
        // A satellite seen again on another signal keeps its first entry.
        bool known = false;
        for (int k = 0; k < sky_.count && !known; ++k) known = sky_.satellites[static_cast<std::size_t>(k)].view.id == view.id;
        if (known || sky_.count == Sky::MAX) continue;
        sky_.satellites[static_cast<std::size_t>(sky_.count++)] = {view, false};
    }
}

void EpochAssembler::close(Reports& out) {
    Fix fix = fix_;
    // The mode: GSA says it; else GGA's quality, three-dimensional with an
    // altitude; else RMC's or GLL's status.
    if (!gsa_seen_ || fix.mode == 0) {
        if (gga_quality_) fix.mode = *gga_quality_ == 0 ? 1 : fix.altitude_msl ? 3 : 2;
        else if (rmc_valid_) fix.mode = *rmc_valid_ && mode_indicator_ != 'N' ? 2 : 1;
        else fix.mode = 0;
    }
    if (gga_quality_ && *gga_quality_ > 0) fix.status = status_of_quality(*gga_quality_);
    else if (mode_indicator_ && fix.mode >= 2) fix.status = status_of_mode_indicator(*mode_indicator_);
    else if (fix.mode >= 2) fix.status = FixStatus::Gps;
    if (time_of_day_) fix.time = timestamp(*time_of_day_);

    if (fix.mode < 2 || !fix.latitude || !fix.longitude) {
        fix.latitude.reset();
        fix.longitude.reset();
        fix.speed.reset();
        fix.track.reset();
    } else {
        fix.latitude = *fix.latitude + 0.0;
        fix.longitude = normal_longitude(*fix.longitude);
    }
    if (fix.mode < 3) {
        fix.altitude_msl.reset();
        fix.geoid_separation.reset();
    }
    if (fix.altitude_msl && fix.geoid_separation) fix.altitude_hae = *fix.altitude_msl + *fix.geoid_separation;

    const Dilution dops = sky_dilution();
    // Expected errors from the DOPs, by the daemon's user equivalent range
    // errors; a differential fix has a quarter of them.
    if (fix.mode >= 2) {
        const bool corrected = fix.status == FixStatus::Dgps || fix.status == FixStatus::RtkFixed ||
                               fix.status == FixStatus::RtkFloat;
        const double scale = corrected ? 0.25 : 1.0;
        if (fix.time) fix.ept = 0.005;
        if (dops.xdop) fix.epx = *dops.xdop * 15.0 * scale;
        if (dops.ydop) fix.epy = *dops.ydop * 15.0 * scale;
        if (dops.hdop) fix.eph = *dops.hdop * 19.0 * scale;
        if (fix.mode == 3 && dops.vdop) fix.epv = *dops.vdop * 23.0 * scale;
        if (fix.mode == 3 && dops.pdop) fix.sep = *dops.pdop * 19.0 * scale;
    } else if (fix.time) {
        fix.ept = 0.005;
    }

    fix.dops = dops;
    if (!fix.satellites_used && used_fresh_) fix.satellites_used = used_count_;
    if (fix.mode < 2) fix.satellites_used.reset();

    // The climb between two three-dimensional fixes.
    if (fix.altitude_msl && reported_fix_.altitude_msl && fix.time && reported_fix_.time &&
        *fix.time > *reported_fix_.time)
        fix.climb = (*fix.altitude_msl - *reported_fix_.altitude_msl) / (*fix.time - *reported_fix_.time);

    if (fix.mode > 0) {
        reported_fix_ = fix;
        ++fixes_;
        out.tpv(reported_fix_);
    }
    if (sky_pending_) report_sky(fix.time, dops, out);
}

Dilution EpochAssembler::sky_dilution() {
    // The DOPs the receiver gave, the rest from the geometry of the
    // satellites it used.
    std::array<LineOfSight, Sky::MAX> sight;  // only the first `sights` are set
    std::size_t sights = 0;
    for (int i = 0; i < sky_.count; ++i) {
        SkySatellite& s = sky_.satellites[static_cast<std::size_t>(i)];
        // Used: in a GSA list, and tracked. A satellite without a signal
        // in GSV cannot have been used, whatever a stale GSA says.
        s.used = false;
        if (s.view.snr.value_or(0) > 0)
            for (int k = 0; k < used_count_ && !s.used; ++k) s.used = used_[static_cast<std::size_t>(k)] == s.view.id;
        if (s.used && s.view.elevation && s.view.azimuth)
            sight[sights++] = {static_cast<double>(*s.view.elevation), static_cast<double>(*s.view.azimuth)};
    }
    Dilution dops = dops_;
    if (const auto& g = geometry(std::span(sight.data(), sights))) {
        dops.xdop = g->xdop;
        dops.ydop = g->ydop;
        dops.tdop = g->tdop;
        dops.gdop = g->gdop;
        if (!dops.hdop) dops.hdop = g->hdop;
        if (!dops.vdop) dops.vdop = g->vdop;
        if (!dops.pdop) dops.pdop = g->pdop;
    }
    return dops;
}

const std::optional<GeometryDilution>& EpochAssembler::geometry(std::span<const LineOfSight> sight) {
    // Satellites move slowly and receivers repeat their sky for several
    // cycles: the same lines of sight give the same dilution without
    // inverting the matrix again.
    const bool same = geometry_known_ && sight.size() == geometry_sights_ &&
                      std::equal(sight.begin(), sight.end(), geometry_sight_.begin(),
                                 [](const LineOfSight& a, const LineOfSight& b) {
                                     return a.elevation == b.elevation && a.azimuth == b.azimuth;
                                 });
    if (!same) {
        std::copy(sight.begin(), sight.end(), geometry_sight_.begin());
        geometry_sights_ = sight.size();
        geometry_known_ = true;
        geometry_ = geometry_dilution(sight);
    }
    return geometry_;
}

void EpochAssembler::report_sky(std::optional<double> time, const Dilution& dops, Reports& out) {
    sky_.dops = dops;
    sky_.time = time;
    sky_pending_ = false;
    out.sky(sky_);
}

}  // namespace trevanqo::nmea
