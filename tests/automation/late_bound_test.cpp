// Late binding from the system's side: get, put and call by name, and the
// errors the language reports for each way it can fail.
#include "automation/late_bound.h"

#include <gtest/gtest.h>

#include <functional>

#include "automation/error.h"
#include "locale_environment.h"
#include "test_objects.h"

namespace trevanqo::automation {
namespace {

using testing::CountedObject;
using testing::Probe;

// `object` refers to the same probe as `probe`, so a test can act through the late-bound variant
// and then check the member variables directly. `us` is declared first to settle the locale before
// text such as "1.5" is converted.
class LateBoundTest : public ::testing::Test {
protected:
    testing::LocaleEnvironment us;
    Ref<Probe> probe = Probe::create();
    Variant object{probe};
};

TEST_F(LateBoundTest, GetPutAndCallByName) {
    put_property(object, "value", Variant("1.5"));
    EXPECT_EQ(probe->value, 1.5f);
    Variant got = get_property(object, "VALUE");
    EXPECT_EQ(got.type(), VarType::R4);
    EXPECT_EQ(got.r4(), 1.5f);
    // The same function also takes the object itself instead of a variant that holds it.
    EXPECT_EQ(get_property(*probe, "Name").string(), "probe");

    Variant args[] = {Variant(2.0)};
    Variant scaled = call_method(object, "scale", args);
    // The offset is left out and takes its default 10, so with the value put above this is 1.5 * 2
    // + 10 = 13.
    EXPECT_EQ(scaled.r8(), 13.0);

    // Both start Empty and get their types from the outputs of Split. They must outlive the
    // argument array, which only refers to them.
    Variant whole, fraction;
    Variant split_args[] = {Variant(3.75), Variant::by_ref(whole), Variant::by_ref(fraction)};
    call_method(*probe, "Split", split_args);
    EXPECT_EQ(whole.i4(), 3);
    EXPECT_EQ(fraction.r8(), 0.75);

    // Through a by-reference variant holding the object.
    Variant ref = Variant::by_ref(object);
    // `ref` holds no object itself but points at the variant that does, so the target has to be
    // reached through one more step before the name is looked up.
    put_property(ref, "Value", Variant(std::int16_t{4}));
    EXPECT_EQ(probe->value, 4.0f);
}

// One failing operation and the error it must raise. `call` receives the probe as its first
// variant and an object without members as its second; rows that need neither ignore them.
struct FailureRow {
    int line;
    const char* legend;
    std::function<void(const Variant& object, const Variant& other)> call;
    HRESULT number;
    const char* source;
    const char* description;
};

TEST_F(LateBoundTest, FailuresCarryTheLanguagesErrors) {
    bool destroyed = false;
    // The object is given the address of `destroyed`, so the flag is declared first and is still
    // there when `bare` is released at the end of the test.
    Variant bare(Ref<Dispatch>(new CountedObject(&destroyed)));
    // The rows follow the stages of a call: first a target that is no object, then a name or kind
    // of access the object lacks, then an error raised by the member itself, and last an argument
    // that fails conversion. The last one keeps its dispatch code and a text ending in a full
    // stop, unlike the runtime's own "Type mismatch".
    const FailureRow rows[] = {
        {__LINE__, "get on Empty", [](const Variant&, const Variant&) { get_property(Variant(), "Value"); },
         E_OBJECT_REQUIRED, "Trevanqo", "Object required"},
        {__LINE__, "put on a number",
         [](const Variant&, const Variant&) { put_property(Variant(1.0), "Value", Variant(1.0)); },
         E_OBJECT_REQUIRED, "Trevanqo", "Object required"},
        {__LINE__, "call on Nothing", [](const Variant&, const Variant&) { call_method(Variant::nothing(), "Scale"); },
         E_OBJECT_REQUIRED, "Trevanqo", "Object required"},
        {__LINE__, "get on null", [](const Variant&, const Variant&) { get_property(Variant::null(), "Value"); },
         E_OBJECT_REQUIRED, "Trevanqo", "Object required"},
        {__LINE__, "missing name", [](const Variant& o, const Variant&) { get_property(o, "Speed"); },
         E_NOT_SUPPORTED, "Trevanqo", "Object doesn't support this property or method"},
        {__LINE__, "put on a read-only property",
         [](const Variant& o, const Variant&) { put_property(o, "Name", Variant("x")); }, E_NOT_SUPPORTED,
         "Trevanqo", "Object doesn't support this property or method"},
        {__LINE__, "object without members", [](const Variant&, const Variant& b) { get_property(b, "Value"); },
         E_NOT_SUPPORTED, "Trevanqo", "Object doesn't support this property or method"},
        {__LINE__, "member's own error",
         [](const Variant& o, const Variant&) {
             Variant args[] = {Variant(OBJECT_ERROR_BASE + 513), Variant("An Invalid Metric Type was specified")};
             call_method(o, "Fail", args);
         },
         OBJECT_ERROR_BASE + 513, "Probe", "An Invalid Metric Type was specified"},
        {__LINE__, "member's own run-time error",
         [](const Variant& o, const Variant&) {
             // Number and text are the same as those of the runtime's own division error, so only
             // the source "Probe" shows that the member's error came through unchanged. The
             // upper-case name also binds.
             Variant args[] = {Variant(E_DIVISION_BY_ZERO), Variant("Division by zero")};
             call_method(o, "FAIL", args);
         },
         E_DIVISION_BY_ZERO, "Probe", "Division by zero"},
        {__LINE__, "argument that does not convert",
         [](const Variant& o, const Variant&) { put_property(o, "Value", Variant("abc")); }, DISP_E_TYPEMISMATCH,
         "Trevanqo", "Type mismatch."},
    };
    for (const FailureRow& row : rows) {
        try {
            row.call(object, bare);
            // Records the failure and lets the loop go on, so one row that raises nothing does not
            // hide the results of the rows after it.
            ADD_FAILURE() << "line " << row.line << " (" << row.legend << "): no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), row.number) << "line " << row.line << " (" << row.legend << ")";
            EXPECT_EQ(e.source(), row.source) << "line " << row.line << " (" << row.legend << ")";
            EXPECT_EQ(e.description(), row.description) << "line " << row.line << " (" << row.legend << ")";
        }
    }
    // The probe starts at 0. The row that puts "abc" names a real, writable property, so it is the
    // one that could have left a half-converted value behind.
    EXPECT_EQ(probe->value, 0.0f) << "no failing put changed the value";
}

}  // namespace
}  // namespace trevanqo::automation
