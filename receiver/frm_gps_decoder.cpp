// Parse_Sentence: one sentence into the live reading, the receiver's state,
// the display and one event.
//
// The decode of the fields is rmc_decoder.cpp's; here its outcome is
// applied in the fixed order of the reading's properties. A decode that
// stops part-way leaves the properties set before the failing field and
// nothing else: no state, display or event. One trap covers the whole
// procedure, display and events included; its errors never reach the
// caller.
#include "receiver/frm_gps.h"

#include "receiver/decode_reasons.h"
#include "receiver/latin1.h"

namespace trevanqo::receiver {

void frmGPS::Parse_Sentence(std::string_view sentence, std::uint64_t line) {
    const RmcDecode fix = decode_rmc(
        sentence, {.talkers = accept_any_talker_ ? RmcTalkers::Any : RmcTalkers::GpsOnly,
                   .accept_null_fields = accept_null_fields_});
    if (fix.other_talker) ++statistics_.other_talker;
    if (fix.kind == SentenceKind::Rmc) {
        ++(fix.complete ? statistics_.decoded : statistics_.failed);
        if (!fix.complete && fix.null_field_only) ++statistics_.null_field_failed;
    }
    try {
        if (fix.kind == SentenceKind::Rmc) publish_rmc(sentence, fix);
        else another_sentence();
    } catch (...) {
    }
    if (!sentence_observer_) return;

    SentenceOutcome outcome{.line = line, .sentence = sentence};
    if (fix.kind != SentenceKind::Rmc) {
        outcome.result = fix.other_talker ? SentenceResult::OtherTalker : SentenceResult::NotRmc;
        if (fix.other_talker) describe_other_talker(sentence, reason_, reason_group_);
    } else if (fix.complete) {
        outcome.result = SentenceResult::Decoded;
    } else {
        outcome.result = SentenceResult::Failed;
        outcome.null_field_only = fix.null_field_only;
        describe_failure(fix.failure, reason_, reason_group_);
    }
    if (outcome.result == SentenceResult::OtherTalker || outcome.result == SentenceResult::Failed) {
        outcome.reason = reason_;
        outcome.reason_group = reason_group_;
    }
    report_outcome(outcome);
}

void frmGPS::set_sentence_observer(SentenceObserver observer) { sentence_observer_ = std::move(observer); }

// The observer is a tool's; what it throws goes no further.
void frmGPS::report_outcome(SentenceOutcome outcome) {
    if (detached_ || !sentence_observer_) return;
    try {
        sentence_observer_(outcome);
    } catch (...) {
    }
}

// Any sentence but a decoded RMC one only leaves the no-data display.
void frmGPS::another_sentence() {
    if (window_.text(Control::text_Locked) != "--") return;
    Show_Poor_Signal();
    raise_unlocked();
}

void frmGPS::publish_rmc(std::string_view sentence, const RmcDecode& fix) {
    const automation::Ref<GPS_Reading> reading = live_reading();
    if (fix.reached < RmcStage::Locked) return;
    reading->Locked(fix.locked);
    if (fix.reached < RmcStage::Gmt) return;
    if (fix.has_gmt) reading->GMT(fix.gmt);

    if (fix.locked) {
        if (fix.reached < RmcStage::Latitude) return;
        reading->Latitude(fix.latitude);
        if (fix.south) reading->Latitude(-reading->Latitude());
        if (fix.reached < RmcStage::Longitude) return;
        reading->Longitude(fix.longitude);
        if (fix.west) reading->Longitude(-reading->Longitude());
        if (fix.reached < RmcStage::Speed) return;
        if (fix.has_speed) reading->Speed(fix.speed);
        if (fix.reached < RmcStage::Direction) return;
        if (fix.has_direction) reading->Direction(fix.direction);
    }

    mLast_Data_Time = platform_->clock().now_local();
    assign_latin1_as_utf8(mLast_NMEA_Sentence, sentence);
    mLocked = fix.locked;
    if (fix.locked) {
        Show_Reading();
        raise_new_reading();
    } else {
        Show_Poor_Signal();
        raise_unlocked();
    }
}

}  // namespace trevanqo::receiver
