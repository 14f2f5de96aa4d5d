// The receiver's events as a bad-input row expects them, and a sink that
// checks the events as they come against that list. It stores nothing
// per event but a position in the list (a flood of ten thousand readings
// must not grow the memory the row measures); it keeps the first few
// mismatches as text for the report.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "automation/ref.h"
#include "reading/gps_reading.h"
#include "receiver/frm_gps.h"

namespace trevanqo::robustness {

struct Event {
    enum class Kind { NewReading, Unlocked, NoData };
    Kind kind = Kind::NewReading;
    // The live reading as the event finds it; an expected value left
    // empty is not compared. Floats compare exactly: the decoding rules
    // fix every rounding step.
    std::optional<float> latitude{};
    std::optional<float> longitude{};
    std::optional<float> speed{};
    std::optional<float> direction{};
    std::optional<double> gmt{};  // to within a millisecond
    // The reading's Locked: True at NewReading, False at Unlocked, always.
    std::optional<bool> locked{};
};

// A NewReading whose reading holds these values.
Event new_reading(float latitude, float longitude, float speed, float direction, double gmt);
// An Unlocked after which the live reading holds these values.
Event unlocked(float latitude, float longitude, float speed, float direction, double gmt);

std::string describe(const Event& event);
bool matches(const Event& expected, const Event& seen);

class EventCheck final : public receiver::ReceiverEvents {
public:
    explicit EventCheck(std::vector<Event> expected) : expected_(std::move(expected)) {}
    // The receiver whose live reading an Unlocked event is read from.
    void watch(receiver::frmGPS& receiver) { receiver_ = &receiver; }

    void NewReading(automation::Ref<GPS_Reading>& Position) override;
    void Unlocked() override;
    void NoData() override;

    std::size_t seen() const { return seen_; }
    // Every expected event came, in order, and nothing else.
    bool all_matched() const { return mismatches_ == 0 && seen_ == expected_.size(); }
    std::string report() const;

private:
    void observe(const Event& event);

    std::vector<Event> expected_;
    receiver::frmGPS* receiver_ = nullptr;
    std::size_t seen_ = 0;
    std::size_t mismatches_ = 0;
    std::vector<std::string> first_mismatches_;
};

}  // namespace trevanqo::robustness
