// The reading record: its values at creation, lets that store anything,
// and Copy_To and Equals between the system's own readings.
#include <gtest/gtest.h>

#include "reading_test_support.h"

namespace trevanqo::testing {
namespace {

TEST(Record, AFreshReadingHasTheDefaults) {
    const Ref<GPS_Reading> r = GPS_Reading::create();
    EXPECT_EQ(r->Id(), -1);
    EXPECT_EQ(r->Latitude(), 0.0f);
    EXPECT_EQ(r->Longitude(), 0.0f);
    EXPECT_EQ(r->Direction(), 0.0f);
    EXPECT_EQ(r->Speed(), 0.0f);
    // Day 37622 with no fraction is midnight on 2003-01-01, which is why the XML of a fresh
    // reading shows a date without a time.
    EXPECT_EQ(r->GMT(), 37622.0);
    EXPECT_FALSE(r->Locked());
}

// The setters apply no range check, so a latitude of 200 and a negative speed are kept as given.
// These values are all exact in binary, so EXPECT_EQ needs no tolerance.
TEST(Record, LetsStoreAnyValueUnchanged) {
    const Ref<GPS_Reading> r = GPS_Reading::create();
    r->Latitude(200);
    r->Speed(-5);
    r->Direction(-720.5f);
    r->GMT(-1.25);
    EXPECT_EQ(r->Latitude(), 200.0f);
    EXPECT_EQ(r->Speed(), -5.0f);
    EXPECT_EQ(r->Direction(), -720.5f);
    EXPECT_EQ(r->GMT(), -1.25);
}

// Each call makes a separate reading, so a test can change one and compare it with another.
Ref<GPS_Reading> sample() {
    const Ref<GPS_Reading> a = reading({35.5f, -78.25f, 12.5f, 180});
    a->GMT(37622.524259259);
    a->Locked(true);
    return a;
}

TEST(CopyTo, MakesTheDestinationEqualAndLeavesItsId) {
    const Ref<GPS_Reading> a = sample();
    // Loads the same six values that sample() set, but with Id 7, so the check below that b still
    // has -1 tells a kept Id from a copied one.
    ASSERT_TRUE(a->Load_from_NMEA("7,35.5,-78.25,12.5,180,37622.524259259,1"));
    const Ref<GPS_Reading> b = GPS_Reading::create();
    a->Copy_To(Variant(b));
    EXPECT_TRUE(a->Equals(Variant(b)));
    EXPECT_TRUE(b->Equals(Variant(a)));
    EXPECT_EQ(b->Id(), -1);
    EXPECT_EQ(b->GMT(), 37622.524259259);
    EXPECT_TRUE(b->Locked());
}

TEST(CopyTo, OntoItselfChangesNothing) {
    const Ref<GPS_Reading> a = sample();
    // A copy that reset its destination before reading the source would lose the values here.
    a->Copy_To(Variant(a));
    EXPECT_EQ(a->Latitude(), 35.5f);
    EXPECT_EQ(a->Longitude(), -78.25f);
    EXPECT_EQ(a->Speed(), 12.5f);
    EXPECT_EQ(a->Direction(), 180.0f);
    EXPECT_EQ(a->GMT(), 37622.524259259);
    EXPECT_TRUE(a->Locked());
}

TEST(Equals, AnyOfTheSixValuesDifferingMakesReadingsUnequalButIdDoesNot) {
    struct Row {
        int line;
        void (*change)(GPS_Reading&);
        bool expected;
    };
    // 35.500004f is the next Single above 35.5, so the comparison must be exact. The last row
    // reloads the sample's own six values with Id 42 and must leave the two equal.
    const Row rows[] = {
        {__LINE__, [](GPS_Reading&) {}, true},
        {__LINE__, [](GPS_Reading& r) { r.Latitude(35.500004f); }, false},
        {__LINE__, [](GPS_Reading& r) { r.Longitude(78.25f); }, false},
        {__LINE__, [](GPS_Reading& r) { r.Direction(181); }, false},
        {__LINE__, [](GPS_Reading& r) { r.Speed(12.6f); }, false},
        {__LINE__, [](GPS_Reading& r) { r.GMT(r.GMT() + 1.0 / 86400); }, false},  // one second later
        {__LINE__, [](GPS_Reading& r) { r.Locked(false); }, false},
        {__LINE__, [](GPS_Reading& r) { r.Load_from_NMEA("42,35.5,-78.25,12.5,180,37622.524259259,1"); }, true},
    };
    for (const Row& r : rows) {
        const Ref<GPS_Reading> a = sample();
        const Ref<GPS_Reading> b = sample();
        r.change(*b);
        // Asked both ways, so an Equals whose answer depends on which reading is the argument
        // fails.
        EXPECT_EQ(a->Equals(Variant(b)), r.expected) << "row at line " << r.line;
        EXPECT_EQ(b->Equals(Variant(a)), r.expected) << "row at line " << r.line;
    }
    // -0 equals 0.
    const Ref<GPS_Reading> zero = reading({0, 0});
    const Ref<GPS_Reading> negative_zero = reading({-0.0f, 0});
    EXPECT_TRUE(zero->Equals(Variant(negative_zero)));
}

}  // namespace
}  // namespace trevanqo::testing
