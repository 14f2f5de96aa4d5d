// GPS_Reading: one position reading (one fix) with navigation arithmetic.
//
// Units: Latitude and Longitude in decimal degrees, north and east
// positive; Direction in compass degrees clockwise from true north; Speed
// as the receiver reports it (knots from sentences), never converted; GMT
// a UTC Date (days since 1899-12-30). Every quantity is a Single. A reading
// validates nothing: any value is stored unchanged.
//
// The other reading of Copy_To, Equals and the navigation methods is a
// variant holding any reading-like object: its Latitude, Longitude, Speed,
// Direction, GMT and Locked are got or put by name at call time, so a host
// object with those properties serves as well as a GPS_Reading.
//
// Typed calls throw automation::Error; the same members reached through
// the dispatch interface return its number as a result code.
#pragma once

#include "../automation/requires_cxx20.h"

#include <cstdint>
#include <string>

#include "../automation/dispatch_object.h"
#include "../automation/ref.h"
#include "../automation/variant.h"
#include "enums.h"
#include "../automation/export.h"

namespace trevanqo {

using automation::Date;
using automation::Ref;
using automation::Variant;

// The reading's interface, its virtual functions in the order of its slots
// for hosts that bind by slot and link the core library.
class TREVANQO_API _GPS_Reading : public automation::Dispatch {
public:
    static constexpr automation::Guid iid{
        0x9B835FBB, 0xBAB1, 0x42C9, {0x95, 0xA6, 0xCB, 0x55, 0x80, 0xE3, 0xB7, 0x46}};

    virtual std::int32_t Id() const = 0;
    // Compass bearing from this reading to A, 0 to 360 degrees: the
    // direction of (dLat, dLon) in the plane of degrees, dLon neither
    // scaled by latitude nor wrapped across 180. Reads A.Latitude, then
    // A.Longitude. Identical positions give 180.
    virtual float Bearing_To(const Variant& A) const = 0;
    // Distance to A in statute miles under `theMetric`. Reads A.Latitude and
    // A.Longitude before looking at the metric (great circle: then
    // A.Longitude and A.Latitude once more). Great circle is the spherical
    // law of cosines on Single colatitudes; a cosine sum at or above 1
    // gives 0, at or below -1 half a circle (12436.916). City block scales
    // dLon by the cosine of this reading's latitude only, so it is not
    // symmetric. Any other metric: the invalid-metric error (0x80040201).
    virtual float Distance_To(const Variant& A, Distance_Metric_Enum theMetric = Distance_GreatCircle) const = 0;
    // A's motion relative to this reading as speed (unit of Speed) and
    // compass direction; Direction is written first, then Speed. An error
    // leaves an output not yet written as it was.
    virtual void Relative_Velocity(const Variant& A, float& Speed, float& Direction) const = 0;
    // A's velocity minus this reading's, as north (written first) and east
    // components in the unit of Speed. Reads A.Direction, A.Speed, then
    // both again. The Single pi leaves residues such as 4.371139e-7 where
    // a component should vanish.
    virtual void Relative_Motion_Components(const Variant& A, float& Latitude_Rate,
                                            float& Longitude_Rate) const = 0;
    // Estimated time en route to A, whole seconds: the distance under
    // aDistanceMetric (always computed first), divided by a closing speed:
    // - Time_Rendezvous: this reading's Speed plus A's;
    // - Time_AnalyticMax: the larger signed component of
    //   Relative_Motion_Components, through Degrees_To_Miles (as if it were
    //   degrees per hour);
    // - Time_AnalyticAvg: the mean (north + east) / 2 of those components,
    //   rounded to a Single, through Degrees_To_Miles likewise;
    // - Time_Relative: the relative speed that Relative_Velocity gives;
    // - any other value: the invalid-metric error.
    // A positive closing speed gives ((d / s) * 60) * 60 rounded half to
    // even (beyond the Long range: Overflow, 6); any other gives 100000.
    virtual std::int32_t ETE(const Variant& A, Time_Metric_Enum aTimeMetric = Time_Rendezvous,
                             Distance_Metric_Enum aDistanceMetric = Distance_GreatCircle) const = 0;
    // Velocity made good toward A, in the unit of Speed: the relative speed
    // times the cosine of (bearing - relative direction). Negative while
    // the two close.
    virtual float VMG(const Variant& A) const = 0;
    // Puts Latitude, Longitude, Direction, Speed (Singles), GMT (Date) and
    // Locked (Boolean) into Destination by name, in that order; Id is not
    // put. An error stops it there: earlier puts stay done.
    virtual void Copy_To(const Variant& Destination) const = 0;
    // True when other_reading's Latitude, Longitude, Direction, Speed, GMT
    // and Locked (all six read, in that order) equal this reading's by
    // variant equality: a Single equals only exactly that Single; a null
    // value makes the result False. Id takes no part.
    virtual bool Equals(const Variant& other_reading) const = 0;
    virtual float Latitude() const = 0;
    virtual void Latitude(float newLatitude) = 0;
    virtual float Longitude() const = 0;
    virtual void Longitude(float newLongitude) = 0;
    virtual float Speed() const = 0;
    virtual void Speed(float newSpeed) = 0;
    virtual float Direction() const = 0;
    virtual void Direction(float newDirection) = 0;
    virtual Date GMT() const = 0;
    virtual void GMT(Date newGMT) = 0;
    virtual bool Locked() const = 0;
    virtual void Locked(bool newLocked) = 0;
    // Loads the reading from comma-separated numbers: Id, Latitude,
    // Longitude, Speed, Direction, GMT, Locked; further pieces are
    // ignored. Each piece is read by the user locale's number rules:
    // optional blanks, an optional sign, digits, optionally the locale's
    // decimal separator and digits, optional blanks (no grouping, no
    // exponent, no inf or nan). Id is read as a Single and rounded half to
    // even to a Long; GMT is a day count read as a double; Locked is True
    // when its number is not zero. Returns True when loaded; with fewer
    // than seven pieces, any piece unreadable, an Id or Single beyond its
    // range, or a GMT that is no Date (before 100-01-01 or after
    // 9999-12-31), returns False and changes nothing.
    // Under a locale whose decimal separator is a comma (de_DE, fr_FR) no
    // piece can carry a fraction, since the comma splits it: "35,5" is two
    // pieces, 35 and 5.
    virtual bool Load_from_NMEA(const std::string& theString) = 0;
    // <GPS_READING><ID>..</ID><GMT>..</GMT><LATITUDE>..</LATITUDE>
    // <LONGITUDE>..</LONGITUDE><SPEED>..</SPEED><DIRECTION>..</DIRECTION>
    // <LOCKED>..</LOCKED></GPS_READING>, without spaces or line breaks;
    // each value in its text form under the user locale (35.5, or 35,5
    // under de_DE; 1/1/2003 12:34:56 PM; True).
    virtual std::string XML() const = 0;

protected:
    ~_GPS_Reading() = default;
};

class TREVANQO_API GPS_Reading final
    : public automation::DispatchObject<GPS_Reading, automation::RefCounted<_GPS_Reading>> {
public:
    static constexpr automation::Guid clsid{
        0xF4BB6DEB, 0xB3B0, 0x4522, {0x88, 0x9E, 0xC7, 0xBE, 0xCB, 0xAF, 0xCC, 0x07}};
    static constexpr Date DEFAULT_GMT = 37622.0;  // 2003-01-01 00:00:00

    // A new reading with the defaults: Id -1, zero position and motion,
    // GMT 2003-01-01 00:00:00, not locked.
    static Ref<GPS_Reading> create();

    std::int32_t Id() const override { return mId; }
    float Bearing_To(const Variant& A) const override;
    float Distance_To(const Variant& A, Distance_Metric_Enum theMetric = Distance_GreatCircle) const override;
    void Relative_Velocity(const Variant& A, float& Speed, float& Direction) const override;
    void Relative_Motion_Components(const Variant& A, float& Latitude_Rate, float& Longitude_Rate) const override;
    std::int32_t ETE(const Variant& A, Time_Metric_Enum aTimeMetric = Time_Rendezvous,
                     Distance_Metric_Enum aDistanceMetric = Distance_GreatCircle) const override;
    float VMG(const Variant& A) const override;
    void Copy_To(const Variant& Destination) const override;
    bool Equals(const Variant& other_reading) const override;
    float Latitude() const override { return mLatitude; }
    void Latitude(float newLatitude) override { mLatitude = newLatitude; }
    float Longitude() const override { return mLongitude; }
    void Longitude(float newLongitude) override { mLongitude = newLongitude; }
    float Speed() const override { return mSpeed; }
    void Speed(float newSpeed) override { mSpeed = newSpeed; }
    float Direction() const override { return mDirection; }
    void Direction(float newDirection) override { mDirection = newDirection; }
    Date GMT() const override { return mGMT; }
    void GMT(Date newGMT) override { mGMT = newGMT; }
    bool Locked() const override { return mLocked; }
    void Locked(bool newLocked) override { mLocked = newLocked; }
    bool Load_from_NMEA(const std::string& theString) override;
    std::string XML() const override;

    // Dispatch
    automation::HRESULT QueryInterface(const automation::Guid& iid, void** out) override;
    static const automation::InterfaceInfo& type_info();
    static std::span<const automation::MemberBinding<GPS_Reading>> bindings();

private:
    GPS_Reading() = default;
    ~GPS_Reading() override = default;
    friend class automation::RefCounted<_GPS_Reading>;

    std::int32_t mId = -1;
    float mLatitude = 0;
    float mLongitude = 0;
    float mDirection = 0;
    float mSpeed = 0;
    Date mGMT = DEFAULT_GMT;
    bool mLocked = false;
};

// The reading behind a variant, when it holds one of the system's own
// GPS_Reading objects; null for any other value (a host's object included).
TREVANQO_API GPS_Reading* as_gps_reading(const Variant& v) noexcept;

}  // namespace trevanqo
