/*
 * Turns the receiver's callbacks into Event values and checks each one against the next entry of a
 * fixed list. The three handlers build an Event and hand it to observe(), which compares it by
 * position, counts it and keeps the text of the first few mismatches. Call watch() before the
 * first Unlocked whose values matter, since that callback carries no reading of its own. report()
 * reads the same counters and notes, so its text tells how things stand when it is called.
 */
#include "expected_events.h"

#include <charconv>
#include <cmath>

namespace trevanqo::robustness {

namespace {

// Dates count in days, so a millisecond is 0.001 / 86400, about 1.16e-8.
constexpr double GMT_TOLERANCE_DAYS = 0.001 / 86400;
constexpr std::size_t MISMATCHES_KEPT = 5;

template <typename Number>
std::string text(Number value) {
    // A double in its shortest form takes at most 24 characters and a 64-bit count 20, so 32 hold
    // the result and its error code need not be read.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

const char* name(Event::Kind kind) {
    switch (kind) {
        case Event::Kind::NewReading: return "NewReading";
        case Event::Kind::Unlocked: return "Unlocked";
        case Event::Kind::NoData: return "NoData";
    }
    return "?";
}

Event with_values(Event::Kind kind, float latitude, float longitude, float speed, float direction, double gmt) {
    Event event;
    event.kind = kind;
    event.latitude = latitude;
    event.longitude = longitude;
    event.speed = speed;
    event.direction = direction;
    event.gmt = gmt;
    return event;
}

Event from_reading(Event::Kind kind, const GPS_Reading& reading) {
    Event event = with_values(kind, reading.Latitude(), reading.Longitude(), reading.Speed(), reading.Direction(),
                              reading.GMT());
    event.locked = reading.Locked();
    return event;
}

template <typename Number>
bool same(const std::optional<Number>& expected, const std::optional<Number>& seen) {
    // An empty expected value accepts anything, while an expected value met by an empty one is a
    // mismatch.
    return !expected || (seen && *seen == *expected);
}

}  // namespace

Event new_reading(float latitude, float longitude, float speed, float direction, double gmt) {
    return with_values(Event::Kind::NewReading, latitude, longitude, speed, direction, gmt);
}

Event unlocked(float latitude, float longitude, float speed, float direction, double gmt) {
    return with_values(Event::Kind::Unlocked, latitude, longitude, speed, direction, gmt);
}

std::string describe(const Event& event) {
    std::string out = name(event.kind);
    const auto field = [&](const char* label, const auto& value) {
        if (value) out += std::string(" ") + label + "=" + text(*value);
    };
    field("lat", event.latitude);
    field("lon", event.longitude);
    field("speed", event.speed);
    field("dir", event.direction);
    field("gmt", event.gmt);
    if (event.locked) out += *event.locked ? " locked" : " unlocked";
    return out;
}

bool matches(const Event& expected, const Event& seen) {
    if (expected.kind != seen.kind) return false;
    // Judged by the seen event's own kind, whatever the expected event says. NoData leaves locked
    // empty and skips this.
    if (seen.locked && *seen.locked != (seen.kind == Event::Kind::NewReading)) return false;
    if (expected.gmt && (!seen.gmt || std::fabs(*seen.gmt - *expected.gmt) > GMT_TOLERANCE_DAYS)) return false;
    return same(expected.latitude, seen.latitude) && same(expected.longitude, seen.longitude) &&
           same(expected.speed, seen.speed) && same(expected.direction, seen.direction);
}

void EventCheck::NewReading(automation::Ref<GPS_Reading>& Position) {
    observe(from_reading(Event::Kind::NewReading, *Position));
}

void EventCheck::Unlocked() {
    observe(receiver_ ? from_reading(Event::Kind::Unlocked, *receiver_->live_reading())
                      : Event{.kind = Event::Kind::Unlocked});
}

void EventCheck::NoData() { observe({.kind = Event::Kind::NoData}); }

void EventCheck::observe(const Event& event) {
    // Each event uses up one position, matched or not. With A, B, C expected and A, C seen, C is
    // held against B, so one lost event can turn those after it into mismatches.
    const std::size_t index = seen_++;
    if (index < expected_.size() && matches(expected_[index], event)) return;
    ++mismatches_;
    // The count above goes on; past the fifth mismatch no more text is kept.
    if (first_mismatches_.size() >= MISMATCHES_KEPT) return;
    std::string note = "event " + text(index + 1) + ": got " + describe(event) + ", expected ";
    note += index < expected_.size() ? describe(expected_[index]) : std::string("no further event");
    first_mismatches_.push_back(std::move(note));
}

std::string EventCheck::report() const {
    std::string out = "saw " + text(seen_) + " events, expected " + text(expected_.size()) + " (" +
                      text(mismatches_) + " not as expected)";
    for (const std::string& note : first_mismatches_) out += "\n  " + note;
    // The first position that no event reached. After an earlier loss this need not be the event
    // that was lost.
    if (seen_ < expected_.size()) out += "\n  first missing: " + describe(expected_[seen_]);
    return out;
}

}  // namespace trevanqo::robustness
