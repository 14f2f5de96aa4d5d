// DispatchObject: names to identifiers, and Invoke's counting, defaults,
// conversions, by-reference outputs and error reporting, on the Probe.
#include "automation/dispatch_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "locale_environment.h"
#include "test_objects.h"

namespace trevanqo::automation {
namespace {

using testing::Probe;

// The probe gets the address of `destroyed` and sets the flag when it is destroyed, so the flag is
// declared before `probe` and outlives it. `us` comes first: it clears the locale variables before
// an argument is converted, and puts them back after the other members are gone.
class DispatchObjectTest : public ::testing::Test {
protected:
    // Uses EXPECT because a function that returns a value cannot use ASSERT. A failed lookup is
    // reported with the name, and the caller goes on with whatever identifier the lookup left
    // behind.
    DISPID id_of(const std::string& name) {
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(probe->GetIDsOfNames(name.data(), name.size(), &id), S_OK) << name;
        return id;
    }
    // Looks the name up afresh on each call, then invokes by identifier. The arguments are moved
    // into the fixture, so a test can still look at the very array that Invoke was given; the next
    // call replaces them.
    HRESULT invoke(const std::string& name, std::uint16_t flags, std::vector<Variant> args = {},
                   Variant* result = nullptr) {
        arguments = std::move(args);
        return probe->Invoke(id_of(name), flags, arguments.data(), arguments.size(), result);
    }

    testing::LocaleEnvironment us;
    bool destroyed = false;
    Ref<Probe> probe = Probe::create(&destroyed);
    std::vector<Variant> arguments;
};

TEST_F(DispatchObjectTest, NamesBindWithoutRegardToCase) {
    struct Row {
        int line;
        const char* name;
        DISPID expected;  // DISPID_UNKNOWN: no such name
    };
    const Row rows[] = {
        {__LINE__, "Value", 1},       {__LINE__, "value", 1},    {__LINE__, "VALUE", 1},
        {__LINE__, "vAlUe", 1},       {__LINE__, "scale", 2},    {__LINE__, "SPLIT", 3},
        {__LINE__, "drop_self", 6},   {__LINE__, "Valu", DISPID_UNKNOWN},
        {__LINE__, "Values", DISPID_UNKNOWN}, {__LINE__, "", DISPID_UNKNOWN},
        {__LINE__, "Drop Self", DISPID_UNKNOWN},
    };
    for (const Row& row : rows) {
        // A value no row expects, so a failed lookup has to be seen writing DISPID_UNKNOWN over
        // it. An identifier left untouched would fail the second check.
        DISPID id = 12345;
        std::string_view name(row.name);
        HRESULT hr = probe->GetIDsOfNames(name.data(), name.size(), &id);
        EXPECT_EQ(hr, row.expected == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK) << "line " << row.line;
        EXPECT_EQ(id, row.expected) << "line " << row.line;
    }
    // The length counts, not a terminator.
    DISPID id = 0;
    // Only the first four characters, "Name", are looked up. Reading on to the terminator would
    // look for "NameXYZ" and fail.
    EXPECT_EQ(probe->GetIDsOfNames("NameXYZ", 4, &id), S_OK);
    EXPECT_EQ(id, 5);
}

TEST_F(DispatchObjectTest, PropertyGetAndLetConvertToTheDeclaredType) {
    Variant result;
    ASSERT_EQ(invoke("Value", DISPATCH_PROPERTYPUT, {Variant("2.5")}), S_OK);
    EXPECT_EQ(probe->value, 2.5f);
    ASSERT_EQ(invoke("Value", DISPATCH_PROPERTYPUT, {Variant(std::int16_t{-3})}), S_OK);
    EXPECT_EQ(probe->value, -3.0f);
    // The value last put was a 16-bit integer, yet the get answers with the declared single: the
    // conversion happens on the way in, and the type of the argument is not remembered.
    ASSERT_EQ(invoke("value", DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(result.type(), VarType::R4);
    EXPECT_EQ(result.r4(), -3.0f);

    // A get with no place for the result still runs.
    EXPECT_EQ(invoke("Value", DISPATCH_PROPERTYGET), S_OK);
    // The read-only property has no let.
    EXPECT_EQ(invoke("Name", DISPATCH_PROPERTYPUT, {Variant("x")}), DISP_E_MEMBERNOTFOUND);
    // Both flags are set at once, as when a caller cannot tell a property read from a call without
    // arguments. The property must answer to the combination.
    ASSERT_EQ(invoke("Name", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &result), S_OK);
    EXPECT_EQ(result.string(), "probe");
    // Skips the name lookup, so Invoke itself has to refuse an identifier that belongs to no
    // member.
    EXPECT_EQ(probe->Invoke(99, DISPATCH_METHOD, nullptr, 0, nullptr), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(probe->GetTypeInfo(), &Probe::type_info());
}

TEST_F(DispatchObjectTest, ArgumentsAreCountedAndConvertedBeforeTheMemberRuns) {
    // Scale gives value * factor + offset, so the expected results follow from this 3: 3 * 2 + 10
    // = 16 with the default offset, 3 * 2 + 1 = 7, 3 * 2 - 1 = 5 and 3 * 2 + 2 = 8.
    probe->value = 3;
    struct Row {
        int line;
        std::vector<Variant> args;
        HRESULT expected;
        double result;  // when it succeeds
    };
    // The two overflow rows differ by parameter: 1e39 is a valid double but beyond the largest
    // single, about 3.4e38, while 3e9 is past 2147483647, the largest 32-bit integer. Rounding
    // goes to the even neighbour on a tie, hence 2.5 to 2.
    const Row rows[] = {
        {__LINE__, {Variant(2.0)}, S_OK, 16.0},  // offset omitted: its default 10
        {__LINE__, {Variant(2.0), Variant(std::int32_t{1})}, S_OK, 7.0},
        {__LINE__, {Variant("2"), Variant("-1")}, S_OK, 5.0},
        {__LINE__, {Variant(2.0), Variant(2.5)}, S_OK, 8.0},  // 2.5 rounds to 2
        {__LINE__, {}, DISP_E_BADPARAMCOUNT, 0},
        {__LINE__, {Variant(1.0), Variant(1.0), Variant(1.0)}, DISP_E_BADPARAMCOUNT, 0},
        {__LINE__, {Variant("abc")}, DISP_E_TYPEMISMATCH, 0},
        {__LINE__, {Variant(2.0), Variant("abc")}, DISP_E_TYPEMISMATCH, 0},
        {__LINE__, {Variant::null()}, DISP_E_TYPEMISMATCH, 0},
        {__LINE__, {Variant(1e39)}, DISP_E_OVERFLOW, 0},
        {__LINE__, {Variant(2.0), Variant(3e9)}, DISP_E_OVERFLOW, 0},
    };
    for (const Row& row : rows) {
        // The counter runs on through all rows, so each row compares against its own starting
        // count.
        const int calls_before = probe->scale_calls;
        Variant result;
        EXPECT_EQ(invoke("Scale", DISPATCH_METHOD, row.args, &result), row.expected) << "line " << row.line;
        if (row.expected == S_OK) {
            EXPECT_EQ(probe->scale_calls, calls_before + 1) << "line " << row.line;
            EXPECT_EQ(result.type(), VarType::R8) << "line " << row.line;
            EXPECT_EQ(result.r8(), row.result) << "line " << row.line;
        } else {
            // The rows with a good first and a bad second argument matter most here: all arguments
            // must be converted before the member is entered, not one by one as it uses them.
            EXPECT_EQ(probe->scale_calls, calls_before) << "line " << row.line << ": the member ran";
            EXPECT_TRUE(result.is_empty()) << "line " << row.line;
        }
    }
}

TEST_F(DispatchObjectTest, OutputsGoThroughByRefArgumentsOnly) {
    // One output starts with its declared type and the other starts Empty. Both must end up with
    // the declared type, so Empty is accepted as a place for an output.
    Variant whole(std::int32_t{0}), fraction;
    ASSERT_EQ(invoke("Split", DISPATCH_METHOD, {Variant(-7.25), Variant::by_ref(whole), Variant::by_ref(fraction)}),
              S_OK);
    EXPECT_EQ(whole.type(), VarType::I4);
    // The split truncates toward zero and the fraction keeps the sign: -7.25 gives -7 and -0.25.
    // Rounding down would give -8 and 0.75.
    EXPECT_EQ(whole.i4(), -7);
    EXPECT_EQ(fraction.type(), VarType::R8);
    EXPECT_EQ(fraction.r8(), -0.25);

    // Passed by value, the caller's variants receive nothing.
    Variant by_value_whole(std::int32_t{1}), by_value_fraction(1.0);
    ASSERT_EQ(invoke("Split", DISPATCH_METHOD, {Variant(5.5), by_value_whole, by_value_fraction}), S_OK);
    // Checks the copies in the fixture's array, since those are what Invoke saw. The local
    // variants were copied from and could not show a write.
    EXPECT_EQ(arguments[1].i4(), 1);
    EXPECT_EQ(arguments[2].r8(), 1.0);

    // An output that does not convert to its declared type stops the call
    // before anything is written.
    Variant text("abc"), untouched(9.0);
    EXPECT_EQ(invoke("Split", DISPATCH_METHOD, {Variant(5.5), Variant::by_ref(text), Variant::by_ref(untouched)}),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(text.string(), "abc");
    // This output would have converted on its own. It keeps 9.0 because the one before it stopped
    // the call.
    EXPECT_EQ(untouched.r8(), 9.0);
}

TEST_F(DispatchObjectTest, AThrownErrorBecomesTheResultCodeAndErrorInfo) {
    const HRESULT number = OBJECT_ERROR_BASE + 513;
    HRESULT hr = invoke("Fail", DISPATCH_METHOD, {Variant(number), Variant("it went wrong")});
    EXPECT_EQ(hr, number);
    // The stored error is asked for by the code that Invoke returned, which is how a caller gets
    // from the bare number back to the source and description.
    Error info = take_error_info(hr);
    EXPECT_EQ(info.number(), number);
    EXPECT_EQ(info.source(), "Probe");
    EXPECT_EQ(info.description(), "it went wrong");

    // The next successful call leaves no stale error info behind.
    ASSERT_EQ(invoke("Fail", DISPATCH_METHOD, {Variant(number), Variant("again")}), number);
    // Deliberately leaves the error of the failing call untaken, so that only this successful call
    // can have cleared it.
    ASSERT_EQ(invoke("Value", DISPATCH_PROPERTYGET), S_OK);
    Error made_up = take_error_info(number);
    EXPECT_EQ(made_up.source(), "Trevanqo");
    EXPECT_NE(made_up.description(), "again");
}

TEST_F(DispatchObjectTest, AnObjectLivesThroughAMemberThatDropsItsLastReference) {
    probe->self = probe;
    // The raw pointer stays usable only while the probe's reference to itself keeps it alive.
    // After the Invoke below it dangles, so the checks read just the two flags.
    Probe* raw = probe.get();
    probe.reset();  // the probe's reference to itself is now its only one
    ASSERT_FALSE(destroyed);
    // The flag is static and keeps its value between tests, so it is cleared before the call that
    // should set it.
    Probe::alive_after_drop = false;
    // 6 is the identifier of drop_self. The fixture's helper cannot be used here, because it goes
    // through `probe`, which is now null.
    EXPECT_EQ(raw->Invoke(6, DISPATCH_METHOD, nullptr, 0, nullptr), S_OK);
    EXPECT_TRUE(Probe::alive_after_drop) << "Invoke must hold a reference while the member runs";
    EXPECT_TRUE(destroyed) << "and release it afterwards";
}

TEST_F(DispatchObjectTest, QueryInterfaceHandsOutCountedReferences) {
    Ref<testing::ProbeInterface> typed = query_interface<testing::ProbeInterface>(probe.get());
    // Compared after a cast to the interface, since a base class may sit at another address within
    // the object than the object itself.
    EXPECT_EQ(typed.get(), static_cast<testing::ProbeInterface*>(probe.get()));
    // A non-null start value, so the null expected after the failed query must have been written
    // by it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(probe->QueryInterface(Guid{1, 2, 3, {}}, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    typed.reset();
    probe.reset();
    // Holds only if the references balance: one reference too many, from either query, would keep
    // the probe alive after both resets.
    EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace trevanqo::automation
