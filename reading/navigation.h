// The navigation methods' by-reference outputs, tracked.
//
// Relative_Motion_Components and Relative_Velocity write their two outputs
// one after the other, so an error in the second step leaves the first
// written. The typed API writes straight into the caller's floats; the
// dispatch layer needs to know which outputs were written before an error,
// to hand exactly those back to the host. Output remembers that.
#pragma once

#include "automation/variant.h"

namespace trevanqo {

class GPS_Reading;

namespace navigation {

class Output {
public:
    explicit Output(float& target) noexcept : target_(target) {}
    void write(float value) noexcept {
        target_ = value;
        written_ = true;
    }
    bool written() const noexcept { return written_; }
    float value() const noexcept { return target_; }

private:
    float& target_;
    bool written_ = false;
};

// GPS_Reading::Relative_Motion_Components and Relative_Velocity with
// tracked outputs.
void relative_motion_components(const GPS_Reading& T, const automation::Variant& A,
                                Output& Latitude_Rate, Output& Longitude_Rate);
void relative_velocity(const GPS_Reading& T, const automation::Variant& A, Output& Speed,
                       Output& Direction);

}  // namespace navigation
}  // namespace trevanqo
