// The other reading of Copy_To, Equals and the navigation methods: a
// variant holding any reading-like object, reached by property name.
//
// Every get and put goes to the object at the moment it is asked for, so
// the number and order of reads is the caller's, and a host object that
// lacks a property serves for every call that does not use it. When the
// variant holds one of the system's own GPS_Reading objects, its fields are
// read and written directly: the late-bound route would return and accept
// exactly those values, so nothing outside can tell, and the navigation
// methods then allocate nothing.
#pragma once

#include <string_view>

#include "automation/variant.h"

namespace trevanqo {

class GPS_Reading;

enum class ReadingProperty { Latitude, Longitude, Direction, Speed, GMT, Locked };

std::string_view name_of(ReadingProperty property);

class OtherReading {
public:
    explicit OtherReading(const automation::Variant& reading) noexcept;

    // The property's value as a variant, got by name (an R4, Date or Bool
    // from a GPS_Reading; whatever a host object returns).
    automation::Variant get(ReadingProperty property) const;
    // The property's value as a number for arithmetic: a Single widened
    // exactly, or any number a host object returns (Type mismatch, 13, for
    // null or a text that is no number).
    double number(ReadingProperty property) const;
    // Puts `value` into the property by name; the object converts it as
    // its own property requires.
    void put(ReadingProperty property, const automation::Variant& value) const;

    // The system's own reading behind the variant, or null.
    GPS_Reading* direct() const noexcept { return direct_; }

private:
    const automation::Variant& reading_;
    GPS_Reading* direct_;  // the system's own reading behind the variant, or null
};

}  // namespace trevanqo
