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

#include <cstdint>
#include <string>

#include "automation/dispatch_object.h"
#include "automation/ref.h"
#include "automation/variant.h"
#include "reading/enums.h"

namespace trevanqo {

using automation::Date;
using automation::Ref;
using automation::Variant;

// The reading's interface, its virtual functions in the order of its slots
// for hosts that bind by slot and link the core library.
class _GPS_Reading : public automation::Dispatch {
public:
    static constexpr automation::Guid iid{
        0x9B835FBB, 0xBAB1, 0x42C9, {0x95, 0xA6, 0xCB, 0x55, 0x80, 0xE3, 0xB7, 0x46}};

    virtual std::int32_t Id() const = 0;
    // Compass bearing from this reading to A, 0 to 360 degrees.
    virtual float Bearing_To(const Variant& A) const = 0;
    // Distance to A in statute miles under `theMetric`.
    virtual float Distance_To(const Variant& A, Distance_Metric_Enum theMetric = Distance_GreatCircle) const = 0;
    // A's motion relative to this reading as speed (unit of Speed) and
    // compass direction; Direction is written first.
    virtual void Relative_Velocity(const Variant& A, float& Speed, float& Direction) const = 0;
    // A's velocity minus this reading's, as north and east components.
    virtual void Relative_Motion_Components(const Variant& A, float& Latitude_Rate,
                                            float& Longitude_Rate) const = 0;
    // Estimated time en route to A, whole seconds.
    virtual std::int32_t ETE(const Variant& A, Time_Metric_Enum aTimeMetric = Time_Rendezvous,
                             Distance_Metric_Enum aDistanceMetric = Distance_GreatCircle) const = 0;
    // Velocity made good toward A, in the unit of Speed.
    virtual float VMG(const Variant& A) const = 0;
    virtual void Copy_To(const Variant& Destination) const = 0;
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
    virtual bool Load_from_NMEA(const std::string& theString) = 0;
    virtual std::string XML() const = 0;

protected:
    ~_GPS_Reading() = default;
};

class GPS_Reading final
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
GPS_Reading* as_gps_reading(const Variant& v) noexcept;

}  // namespace trevanqo
