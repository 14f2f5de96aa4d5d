/*
 * Builds each text in the caller's strings by assigning and appending, so their capacity is
 * reused. For a failed field the group is built first and copied into the reason, and both then
 * end with the same verdict. A checksum mismatch gets a fixed group, so all mismatches count as
 * one, while another talker gets one text for both.
 */
#include "receiver/decode_reasons.h"

#include <array>

namespace trevanqo::receiver {

namespace {

// The index is the field number, so the order must stay; describe_failure also spells out 1 and 9
// itself.
constexpr std::array<std::string_view, 10> FIELD_NAMES = {
    "name", "time", "status", "latitude", "latitude hemisphere",
    "longitude", "longitude hemisphere", "speed", "course", "date",
};

// Writes at most two digits, so `field` must be below 100; 12 gives "field 12 (unused)".
void append_field(std::string& out, std::uint8_t field) {
    out += "field ";
    if (field >= 10) out += static_cast<char>('0' + field / 10);
    out += static_cast<char>('0' + field % 10);
    out += " (";
    out += rmc_field_name(field);
    out += ')';
}

// The part after the value: " is empty", " is not a valid date"...
std::string_view verdict(FieldFault fault) {
    switch (fault) {
        case FieldFault::None: return " is fine";
        case FieldFault::Missing: return " is missing";
        case FieldFault::Empty: return " is empty";
        case FieldFault::NotANumber: return " is not a number";
        case FieldFault::OutOfRange: return " is out of range";
        case FieldFault::InvalidTime: return " is not a valid time";
        case FieldFault::InvalidDate: return " is not a valid date";
        case FieldFault::TimeAndDateEmpty: return " are empty";
    }
    // Reached only by a value that no case lists.
    return "";
}

// Whether the reason shows the field's text: only where the text is there
// and tells more than the verdict does.
bool shows_value(FieldFault fault) {
    return fault == FieldFault::OutOfRange || fault == FieldFault::InvalidTime || fault == FieldFault::InvalidDate;
}

constexpr char HEX[] = "0123456789ABCDEF";

// High half first: 0x7B gives '7', then 'B'.
void append_hex(std::string& out, std::uint8_t value) {
    out += HEX[value >> 4];
    out += HEX[value & 0xF];
}

}  // namespace

std::string_view rmc_field_name(std::uint8_t field) {
    return field < FIELD_NAMES.size() ? FIELD_NAMES[field] : std::string_view("unused");
}

void describe_failure(const RmcFailure& failure, std::string& reason, std::string& group) {
    group.clear();
    if (failure.fault == FieldFault::TimeAndDateEmpty) {
        group += "fields 1 (time) and 9 (date)";
    } else {
        append_field(group, failure.field);
    }
    // The group has no verdict yet when it is copied, which leaves room for the value: "field 9
    // (date)", then " 310299", then the tail.
    const std::string_view tail = verdict(failure.fault);
    reason.assign(group);
    if (shows_value(failure.fault)) {
        reason += ' ';
        reason += failure.value;
    }
    reason += tail;
    group += tail;
}

void describe_checksum(std::uint8_t given, std::uint8_t computed, std::string& reason, std::string& group) {
    reason.assign("checksum ");
    append_hex(reason, given);
    reason += ", computed ";
    append_hex(reason, computed);
    group.assign("checksum does not match");
}

// Skips the first character; `substr` throws if the sentence is empty.
void describe_other_talker(std::string_view sentence, std::string& reason, std::string& group) {
    reason.assign("talker ");
    reason += sentence.substr(1, 2);
    group.assign(reason);
}

}  // namespace trevanqo::receiver
