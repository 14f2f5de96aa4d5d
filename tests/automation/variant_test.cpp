// Variant: construction, copies and moves, by-reference arguments, object
// references, and the conversions, first as a loop over every source type
// and conversion (result type or error), then as rows of values.
#include "automation/variant.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "automation/dispatch_object.h"
#include "automation/error.h"
#include "locale_environment.h"
#include "test_objects.h"

namespace trevanqo::automation {
namespace {

using testing::CountedObject;
using testing::LocaleEnvironment;

// Every test here runs under the US locale, whatever the machine's.
class VariantTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this is constructed afresh before
    // every body, including one that runs after a test has changed LANG.
    LocaleEnvironment environment;
};

TEST_F(VariantTest, ConstructorsGiveTheirTypeAndValue) {
    EXPECT_EQ(Variant().type(), VarType::Empty);
    EXPECT_EQ(Variant::null().type(), VarType::Null);

    Variant i2(std::int16_t{-7});
    EXPECT_EQ(i2.type(), VarType::I2);
    EXPECT_EQ(i2.i2(), -7);
    Variant i4(std::int32_t{70000});
    EXPECT_EQ(i4.type(), VarType::I4);
    EXPECT_EQ(i4.i4(), 70000);
    Variant r4(35.7f);
    EXPECT_EQ(r4.type(), VarType::R4);
    EXPECT_EQ(r4.r4(), 35.7f);
    Variant r8(35.7);
    EXPECT_EQ(r8.type(), VarType::R8);
    EXPECT_EQ(r8.r8(), 35.7);
    // A Date holds a double just as R8 does, so no constructor argument could tell the two apart;
    // the named factory sets the type. 37622.5 has to come back unrounded, with its half day.
    Variant date = Variant::date(37622.5);
    EXPECT_EQ(date.type(), VarType::Date);
    EXPECT_EQ(date.date_value(), 37622.5);
    Variant yes(true), no(false);
    EXPECT_EQ(yes.type(), VarType::Bool);
    EXPECT_TRUE(yes.boolean());
    // i2() is read straight from a Boolean here, so this pins the stored form, not the result of a
    // conversion.
    EXPECT_EQ(yes.i2(), -1) << "True is -1";
    EXPECT_EQ(no.i2(), 0);
    EXPECT_EQ(Variant("abc").string(), "abc");
    EXPECT_EQ(Variant(std::string_view("sv")).type(), VarType::String);
    EXPECT_EQ(Variant(std::string("s")).type(), VarType::String);
    // Nothing is an Object with a null pointer. It is a different state from both Empty and Null,
    // and the conversion table below expects different results for the three.
    Variant nothing = Variant::nothing();
    EXPECT_EQ(nothing.type(), VarType::Object);
    EXPECT_EQ(nothing.object(), nullptr);

    for (VarType t : {VarType::I2, VarType::I4, VarType::R4, VarType::R8, VarType::Date, VarType::Bool})
        EXPECT_FALSE(type_name(t).empty());
    // is_numeric() goes by the type and not by whether a conversion would succeed: the string "1"
    // and Empty are both refused, though to_i4() accepts Empty as 0.
    EXPECT_TRUE(Variant(1.0).is_numeric());
    EXPECT_TRUE(Variant(true).is_numeric());
    EXPECT_FALSE(Variant("1").is_numeric());
    EXPECT_FALSE(Variant().is_numeric());
}

TEST_F(VariantTest, CopiesAreIndependentAndMovesEmptyTheSource) {
    Variant original("text");
    Variant copy(original);
    // The copy is overwritten through assign(), so if the two shared one string buffer the change
    // would show up in the original on the next line.
    copy.assign(Variant("changed"));
    EXPECT_EQ(original.string(), "text");
    EXPECT_EQ(copy.string(), "changed");

    Variant moved(std::move(original));
    EXPECT_EQ(moved.string(), "text");
    EXPECT_TRUE(original.is_empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined

    // The target starts as R8 and passes through String, I2 and String again, so each assignment
    // has to replace the type together with the value and drop whatever was held before.
    Variant target(1.5);
    target = moved;
    EXPECT_EQ(target.string(), "text");
    target = Variant(std::int16_t{3});
    EXPECT_EQ(target.type(), VarType::I2);
    EXPECT_EQ(target.i2(), 3);
    target = std::move(moved);
    EXPECT_EQ(target.string(), "text");
    EXPECT_TRUE(moved.is_empty());  // NOLINT(bugprone-use-after-move)

    // Assigning through an alias makes source and destination the same object. An assignment that
    // released the old string before copying from the source would lose the text here.
    Variant& self = target;
    target = self;
    EXPECT_EQ(target.string(), "text");
}

TEST_F(VariantTest, ByRefReadsAndWritesThroughToItsTarget) {
    Variant target(std::int32_t{5});
    // type() and i4() on the reference answer for the target, so a caller sees I4 and not a
    // separate reference type; is_by_ref() is the way to tell the two apart.
    Variant ref = Variant::by_ref(target);
    EXPECT_TRUE(ref.is_by_ref());
    EXPECT_EQ(ref.type(), VarType::I4);
    EXPECT_EQ(ref.i4(), 5);
    EXPECT_EQ(&ref.target(), &target);

    // Writing through the reference may change the target's type as well as its value: an I4
    // holding 5 becomes a String.
    ref.assign(Variant("written"));
    EXPECT_EQ(target.type(), VarType::String);
    EXPECT_EQ(target.string(), "written");
    EXPECT_TRUE(ref.is_by_ref()) << "assign keeps the reference";

    // A reference to a reference points at the final variant.
    Variant ref_of_ref = Variant::by_ref(ref);
    // The comparison is with the address of target, not of ref. Chains are flattened when the
    // reference is made, so one step always reaches the value.
    EXPECT_EQ(&ref_of_ref.target(), &target);
    ref_of_ref.assign(Variant(2.5));
    EXPECT_EQ(target.r8(), 2.5);

    // Assigning a by-reference value stores the value, not the reference.
    Variant other(std::int16_t{9});
    // plain is no reference beforehand, so assign() has no target to write through and stores into
    // plain itself. When other changes from 9 to 10 afterwards, plain must still read 9.
    Variant plain;
    plain.assign(Variant::by_ref(other));
    EXPECT_FALSE(plain.is_by_ref());
    other = Variant(std::int16_t{10});
    EXPECT_EQ(plain.i2(), 9);

    // A by-reference value converts as its target does.
    EXPECT_EQ(Variant::by_ref(other).to_i4(), 10);
    EXPECT_EQ(Variant::by_ref(other).to_string(), "10");
}

// The reference count is followed step by step: 1 for held, 2 with v, 3 with copy, still 3 after
// the move and the by-reference variant, and 4 with converted. A count that is too high would leak
// the object, and one that is too low would destroy it while a variant still points at it.
TEST_F(VariantTest, ObjectVariantsCountTheirReferences) {
    bool destroyed = false;
    Ref<Dispatch> held(new CountedObject(&destroyed));
    // This raw pointer takes no reference of its own. It stays usable after held has been moved
    // from, for as long as some variant keeps the object alive.
    auto* object = static_cast<CountedObject*>(held.get());
    // Every later count is relative to this one, so the test stops here if the start is not
    // exactly one.
    ASSERT_EQ(object->references(), 1u);
    {
        Variant v(held);
        EXPECT_EQ(object->references(), 2u);
        EXPECT_EQ(v.object(), object);
        {
            Variant copy(v);
            EXPECT_EQ(object->references(), 3u);
            Variant moved(std::move(copy));
            EXPECT_EQ(object->references(), 3u) << "a move takes no reference";
            Variant ref = Variant::by_ref(moved);
            EXPECT_EQ(object->references(), 3u) << "a by-reference argument takes no reference";
            Ref<Dispatch> converted = ref.to_object();
            EXPECT_EQ(converted.get(), object);
            EXPECT_EQ(object->references(), 4u);
        }
        // Leaving the inner scope releases two references, those of moved and converted. copy was
        // emptied by the move and ref never had one, so 4 goes down to 2.
        EXPECT_EQ(object->references(), 2u);
        v = Variant(std::int16_t{1});
        EXPECT_EQ(object->references(), 1u) << "replacing the value releases the object";
    }
    // held is the last owner at this point. After the move, adopted alone keeps the object alive,
    // which is why the count stays at 1 and the flag is still false.
    Variant adopted(std::move(held));
    EXPECT_EQ(object->references(), 1u) << "a moved Ref hands over its reference";
    EXPECT_FALSE(destroyed);
    // This drops the last reference and the object goes with it. From here on only the destroyed
    // flag may be read, because the raw pointer dangles.
    adopted = Variant();
    EXPECT_TRUE(destroyed);
}

// ---- Every source type against every conversion -------------------------

constexpr int OK = 0;

// The error number a conversion throws, or OK.
int outcome(const std::function<void()>& convert) {
    // Only Error is turned into a number. Any other exception passes through and fails the test,
    // so a conversion cannot report trouble in a different way unnoticed.
    try {
        convert();
        return OK;
    } catch (const Error& e) {
        // These checks run for every failing cell of the table, so each conversion error is also
        // held to the common source name and to the standard text for its number.
        EXPECT_EQ(e.source(), "Trevanqo");
        EXPECT_EQ(e.description(), standard_description(e.number()));
        // Subtracting the code for run-time error 0 leaves the bare number, so a type mismatch
        // comes back as 13 and can be compared with the table directly.
        return e.number() - runtime_error(0);
    }
}

// Each entry ties a Variant member function to the parameter type that should behave alike, so one
// expected outcome checks both the direct conversion and convert_argument.
struct Conversion {
    const char* name;
    // The converted value is thrown away; only whether the call throws counts here. The results
    // themselves are checked in the value tests further down.
    std::function<void(const Variant&)> convert;
    TypeKind declared;  // the parameter type that converts the same way
    VarType result;     // what convert_argument makes of it
};

// The position in this list is the column of SourceRow::expected. Reordering the entries, or
// inserting one, means changing every row of the table in the same way.
const std::vector<Conversion>& conversions() {
    static const std::vector<Conversion> all = {
        {"to_i2", [](const Variant& v) { v.to_i2(); }, TypeKind::Integer, VarType::I2},
        {"to_i4", [](const Variant& v) { v.to_i4(); }, TypeKind::Long, VarType::I4},
        {"to_r4", [](const Variant& v) { v.to_r4(); }, TypeKind::Single, VarType::R4},
        {"to_r8", [](const Variant& v) { v.to_r8(); }, TypeKind::Double, VarType::R8},
        {"to_date", [](const Variant& v) { v.to_date(); }, TypeKind::Date, VarType::Date},
        {"to_bool", [](const Variant& v) { v.to_bool(); }, TypeKind::Boolean, VarType::Bool},
        {"to_string", [](const Variant& v) { v.to_string(); }, TypeKind::String, VarType::String},
        {"to_object", [](const Variant& v) { v.to_object(); }, TypeKind::Interface, VarType::Object},
    };
    return all;
}

// The array's size has to match the number of conversions, because the loop indexes it up to
// conversions().size(). A row with fewer than eight numbers would still compile: the rest would be
// filled with zero, which is OK, so count the entries when adding a row.
struct SourceRow {
    // Set from __LINE__ inside the table, so that a failure message leads to the row and not to
    // the shared loop.
    int line;
    const char* legend;
    Variant value;
    // Expected outcome per conversion, in the order of conversions():
    // OK or the run-time error number (6 Overflow, 13 Type mismatch,
    // 424 Object required).
    std::array<int, 8> expected;
};

TEST_F(VariantTest, EverySourceTypeAgainstEveryConversion) {
    bool destroyed = false;
    Ref<Dispatch> object(new CountedObject(&destroyed));
    // A range error gives 6 and an unsuitable kind of value gives 13. 70000 exceeds 32767 and
    // overflows only to_i2; 1e39 also exceeds the largest Single, about 3.4e38. NaN fails for
    // integers and dates but passes for floating-point types, Boolean and String. Strings never
    // become dates here, not even "40000", and "True" converts only to Boolean and String. Null
    // fails everywhere, while Empty fails only as an object.
    const SourceRow rows[] = {
        //                                           i2   i4   r4   r8  date bool  str  obj
        {__LINE__, "Empty", Variant(), {OK, OK, OK, OK, OK, OK, OK, 424}},
        {__LINE__, "Null", Variant::null(), {13, 13, 13, 13, 13, 13, 13, 424}},
        {__LINE__, "Integer 7", Variant(std::int16_t{7}), {OK, OK, OK, OK, OK, OK, OK, 424}},
        {__LINE__, "Long 70000", Variant(std::int32_t{70000}), {6, OK, OK, OK, OK, OK, OK, 424}},
        {__LINE__, "Single 2.5", Variant(2.5f), {OK, OK, OK, OK, OK, OK, OK, 424}},
        {__LINE__, "Double 1e10", Variant(1e10), {6, 6, OK, OK, 6, OK, OK, 424}},
        {__LINE__, "Double 1e39", Variant(1e39), {6, 6, 6, OK, 6, OK, OK, 424}},
        {__LINE__, "Double NaN", Variant(std::nan("")), {6, 6, OK, OK, 6, OK, OK, 424}},
        {__LINE__, "Double -1e6", Variant(-1e6), {6, OK, OK, OK, 6, OK, OK, 424}},
        {__LINE__, "Date 37622", Variant::date(37622), {6, OK, OK, OK, OK, OK, OK, 424}},
        {__LINE__, "Boolean True", Variant(true), {OK, OK, OK, OK, OK, OK, OK, 424}},
        {__LINE__, "String 12.5", Variant("12.5"), {OK, OK, OK, OK, 13, OK, OK, 424}},
        {__LINE__, "String 40000", Variant("40000"), {6, OK, OK, OK, 13, OK, OK, 424}},
        {__LINE__, "String True", Variant("True"), {13, 13, 13, 13, 13, OK, OK, 424}},
        {__LINE__, "String abc", Variant("abc"), {13, 13, 13, 13, 13, 13, OK, 424}},
        {__LINE__, "String empty", Variant(""), {13, 13, 13, 13, 13, 13, OK, 424}},
        {__LINE__, "Object", Variant(object), {13, 13, 13, 13, 13, 13, 13, OK}},
        {__LINE__, "Nothing", Variant::nothing(), {13, 13, 13, 13, 13, 13, 13, OK}},
    };
    for (const SourceRow& row : rows) {
        // Each row runs twice, by value and by reference, against the same expectations, because a
        // reference must convert exactly as its target does.
        for (bool by_ref : {false, true}) {
            Variant source = row.value;
            // The reference points at source, which is declared first and therefore outlives it.
            Variant argument = by_ref ? Variant::by_ref(source) : source;
            for (std::size_t c = 0; c < conversions().size(); ++c) {
                const Conversion& conversion = conversions()[c];
                SCOPED_TRACE(::testing::Message() << "row at line " << row.line << " (" << row.legend << ") "
                                                  << conversion.name << (by_ref ? " by ref" : ""));
                // outcome() returns 0 for success, so a single comparison covers both the rows
                // that succeed and those that fail.
                EXPECT_EQ(outcome([&] { conversion.convert(argument); }), row.expected[c]);

                // The dispatch layer converts arguments the same way, and
                // reports the failures with its own codes.
                if (conversion.declared == TypeKind::Interface) continue;  // its own rules, below
                Variant out;
                HRESULT hr = convert_argument(argument, {conversion.declared}, out);
                // Error 6 maps to DISP_E_OVERFLOW and the default stands for 13. The 424 of the
                // last column never gets here, since the Interface entry has been skipped above.
                switch (row.expected[c]) {
                    case OK:
                        EXPECT_EQ(hr, S_OK);
                        EXPECT_EQ(out.type(), conversion.result);
                        break;
                    case 6: EXPECT_EQ(hr, DISP_E_OVERFLOW); break;
                    default: EXPECT_EQ(hr, DISP_E_TYPEMISMATCH);
                }
            }
            // An object parameter takes an object, Nothing or Empty (as Nothing).
            Variant out;
            HRESULT hr = convert_argument(argument, {TypeKind::Interface, "IProbe"}, out);
            // Empty is where the two paths differ: to_object() raises 424 for it, but as an
            // argument it is accepted and has to arrive with type Object.
            const bool takes = row.value.is_object() || row.value.is_empty();
            // The scoped trace ended with the inner loop, so these checks name the row themselves.
            EXPECT_EQ(hr, takes ? S_OK : DISP_E_TYPEMISMATCH) << "line " << row.line;
            if (takes) {
                EXPECT_EQ(out.type(), VarType::Object) << "line " << row.line;
            }
            // A Variant parameter keeps the caller's value and type.
            ASSERT_EQ(convert_argument(argument, {TypeKind::Variant}, out), S_OK);
            EXPECT_EQ(out.type(), row.value.type()) << "line " << row.line;
            // In the by-reference pass this shows that the reference has been resolved, so the
            // parameter does not stay tied to the caller's variable.
            EXPECT_FALSE(out.is_by_ref()) << "line " << row.line;
        }
    }
}

// ---- Values ---------------------------------------------------------------

struct IntegerRow {
    int line;
    Variant value;
    // Wider than an Integer so that it can also hold the overflow marker.
    int expected_i2;  // or an error number below
    long long expected_i4;
};
// The value, 1048576, lies outside -32768 to 32767 and so cannot be a real to_i2 result. It is a
// valid Long, however, so no row may use it as a true to_i4 result.
constexpr int OVERFLOW_ERROR = 1 << 20;  // stands for error 6 in the rows below

// Being a template, it takes lambdas returning either width and widens both to long long, which
// holds every Long and the marker.
template <class F>
long long value_or_error(F&& f) {
    try {
        return f();
    } catch (const Error& e) {
        // Any error other than overflow is recorded as a failure here, even though the marker is
        // still returned and may match the row.
        EXPECT_EQ(e.number(), E_OVERFLOW);
        return OVERFLOW_ERROR;
    }
}

TEST_F(VariantTest, IntegersRoundHalfToEvenAndCheckTheirRange) {
    // Rounding comes first and the range check second. 32767.4 rounds to 32767 and fits, while
    // 32767.5 ties to the even 32768 and overflows an Integer. On the negative side -32768.5 ties
    // to -32768 and still fits. The same happens at the Long limits: 2147483647.5 overflows, but
    // -2147483648.5 does not. 2.5000001 is past the tie and gives 3.
    const IntegerRow rows[] = {
        {__LINE__, Variant(2.5), 2, 2},
        {__LINE__, Variant(3.5), 4, 4},
        {__LINE__, Variant(-2.5), -2, -2},
        {__LINE__, Variant(-3.5), -4, -4},
        {__LINE__, Variant(0.5), 0, 0},
        {__LINE__, Variant(1.5), 2, 2},
        {__LINE__, Variant(2.5000001), 3, 3},
        {__LINE__, Variant(-0.4), 0, 0},
        {__LINE__, Variant(2.5f), 2, 2},
        {__LINE__, Variant("2.5"), 2, 2},
        {__LINE__, Variant("-3.5"), -4, -4},
        {__LINE__, Variant::date(37622.75), OVERFLOW_ERROR, 37623},
        {__LINE__, Variant(32767.0), 32767, 32767},
        {__LINE__, Variant(32767.4), 32767, 32767},
        {__LINE__, Variant(32767.5), OVERFLOW_ERROR, 32768},
        {__LINE__, Variant(32768.0), OVERFLOW_ERROR, 32768},
        {__LINE__, Variant(std::int32_t{32768}), OVERFLOW_ERROR, 32768},
        {__LINE__, Variant(std::int32_t{-32768}), -32768, -32768},
        {__LINE__, Variant(-32768.5), -32768, -32768},
        {__LINE__, Variant(-32769.0), OVERFLOW_ERROR, -32769},
        {__LINE__, Variant(2147483647.0), OVERFLOW_ERROR, 2147483647},
        {__LINE__, Variant(2147483647.5), OVERFLOW_ERROR, OVERFLOW_ERROR},
        {__LINE__, Variant(-2147483648.5), OVERFLOW_ERROR, -2147483648LL},
        {__LINE__, Variant(-2147483649.0), OVERFLOW_ERROR, OVERFLOW_ERROR},
        {__LINE__, Variant(std::numeric_limits<double>::infinity()), OVERFLOW_ERROR, OVERFLOW_ERROR},
        {__LINE__, Variant(true), -1, -1},
        {__LINE__, Variant(false), 0, 0},
        {__LINE__, Variant(), 0, 0},
    };
    for (const IntegerRow& row : rows) {
        EXPECT_EQ(value_or_error([&] { return row.value.to_i2(); }), row.expected_i2) << "line " << row.line;
        EXPECT_EQ(value_or_error([&] { return row.value.to_i4(); }), row.expected_i4) << "line " << row.line;
    }
}

TEST_F(VariantTest, SinglesOverflowOnlyBeyondTheLargestSingle) {
    const double flt_max = FLT_MAX;
    // FLT_MAX is 2^128 - 2^104 and its neighbours lie 2^104 apart, so half is 2^103. A double
    // holds FLT_MAX plus this half exactly, which lets the rows test the tie itself and the
    // nearest double below it.
    const double half_ulp = 0x1p103;  // half the spacing of Singles at FLT_MAX
    struct Row {
        int line;
        double value;
        bool overflows;
        // Read only when the conversion succeeds; rows that overflow carry a filler 0.
        float expected;
    };
    // What counts as overflow is a finite value becoming infinite. An infinity that was already
    // there passes through unchanged, and 1e-50, too small for any Single, becomes 0.
    const Row rows[] = {
        {__LINE__, 1e39, true, 0},
        {__LINE__, -1e39, true, 0},
        {__LINE__, flt_max, false, FLT_MAX},
        {__LINE__, -flt_max, false, -FLT_MAX},
        {__LINE__, flt_max + half_ulp / 2, false, FLT_MAX},  // rounds down to FLT_MAX
        {__LINE__, std::nextafter(flt_max + half_ulp, 0.0), false, FLT_MAX},
        {__LINE__, flt_max + half_ulp, true, 0},  // the tie rounds to infinity
        {__LINE__, 1e-50, false, 0.0f},             // underflow is no error
        {__LINE__, 35.7, false, 35.7f},
        {__LINE__, std::numeric_limits<double>::infinity(), false, std::numeric_limits<float>::infinity()},
    };
    for (const Row& row : rows) {
        try {
            float got = Variant(row.value).to_r4();
            // Both ways out of the try compare with row.overflows, so a missing error fails just
            // as an unexpected one does.
            EXPECT_FALSE(row.overflows) << "line " << row.line;
            EXPECT_EQ(got, row.expected) << "line " << row.line;
        } catch (const Error& e) {
            EXPECT_TRUE(row.overflows) << "line " << row.line;
            EXPECT_EQ(e.number(), E_OVERFLOW) << "line " << row.line;
        }
    }
}

TEST_F(VariantTest, DatesConvertWithinTheYears100To9999) {
    struct Row {
        int line;
        Variant value;
        bool overflows;
    };
    // The whole part of a date names the day and the fraction is the time of day, counted forward
    // even for negative dates. So -657434.99 is still day -657434, and the limits lie just inside
    // -657435 and 2958466. Infinity, which to_r4() lets through, is refused here.
    const Row rows[] = {
        {__LINE__, Variant(-657434.0), false},    // 100-01-01
        {__LINE__, Variant(-657434.99), false},   // its evening
        {__LINE__, Variant(-657435.0), true},
        {__LINE__, Variant(2958465.0), false},    // 9999-12-31
        {__LINE__, Variant(2958465.99), false},
        {__LINE__, Variant(2958466.0), true},
        {__LINE__, Variant(std::int32_t{3000000}), true},
        {__LINE__, Variant(std::numeric_limits<float>::infinity()), true},
        {__LINE__, Variant(std::int16_t{-32768}), false},
        {__LINE__, Variant(true), false},         // -1: 1899-12-29
    };
    for (const Row& row : rows) {
        try {
            Date d = row.value.to_date();
            EXPECT_FALSE(row.overflows) << "line " << row.line;
            // The result must equal the number exactly, so the time of day in -657434.99 survives
            // the conversion.
            EXPECT_EQ(d, row.value.to_r8()) << "line " << row.line;
        } catch (const Error& e) {
            EXPECT_TRUE(row.overflows) << "line " << row.line;
            EXPECT_EQ(e.number(), E_OVERFLOW) << "line " << row.line;
        }
    }
}

TEST_F(VariantTest, BooleansAreMinusOneAndZero) {
    struct Row {
        int line;
        Variant value;
        bool expected;
    };
    // Anything that is not zero is True. 0.001f shows that the value is not rounded to an integer
    // first, which would make it False, and -0.0 counts as zero. Strings may hold the words in
    // either case or a number.
    const Row rows[] = {
        {__LINE__, Variant(std::int16_t{5}), true},
        {__LINE__, Variant(std::int16_t{0}), false},
        {__LINE__, Variant(0.0), false},
        {__LINE__, Variant(-0.0), false},
        {__LINE__, Variant(0.001f), true},
        {__LINE__, Variant::date(0), false},
        {__LINE__, Variant("True"), true},
        {__LINE__, Variant("false"), false},
        {__LINE__, Variant("0"), false},
        {__LINE__, Variant("-1"), true},
        {__LINE__, Variant(), false},
    };
    for (const Row& row : rows) EXPECT_EQ(row.value.to_bool(), row.expected) << "line " << row.line;

    // In the other direction True becomes -1 in every numeric type, but a string gets the word and
    // not the number.
    EXPECT_EQ(Variant(true).to_r8(), -1.0);
    EXPECT_EQ(Variant(true).to_r4(), -1.0f);
    EXPECT_EQ(Variant(true).to_string(), "True");
    EXPECT_EQ(Variant(false).to_string(), "False");
}

TEST_F(VariantTest, StringsConvertByTheUserLocale) {
    EXPECT_EQ(Variant("12.5").to_r8(), 12.5);
    // Blanks around the number are ignored. -0.25, 12.5 and 35.5 are exact in binary, so they can
    // be compared for equality.
    EXPECT_EQ(Variant(" -0.25 ").to_r4(), -0.25f);
    EXPECT_EQ(Variant(35.5f).to_string(), "35.5");
    // Day 37622 is 1 January 2003 and the .5 is noon, which the US format shows as 12:00:00 PM and
    // the German one, further down, on the 24-hour clock.
    EXPECT_EQ(Variant::date(37622.5).to_string(), "1/1/2003 12:00:00 PM");
    EXPECT_EQ(Variant(std::int32_t{-12}).to_string(), "-12");
    EXPECT_THROW(Variant("12,5").to_r8(), Error);

    // The US checks stand above this line so that they run even on a machine without the German
    // locale.
    SKIP_WITHOUT_GERMAN();
    LocaleEnvironment::set("LANG", testing::GERMAN);
    // The refresh has to follow the change of LANG, so that the conversions below work with the
    // new locale and not the US one.
    automation::refresh_user_locale();
    EXPECT_EQ(Variant("12,5").to_r8(), 12.5);
    EXPECT_EQ(Variant(35.5f).to_string(), "35,5");
    EXPECT_EQ(Variant::date(37622.5).to_string(), "1.1.2003 12:00:00");
    try {
        // The same text gave 12.5 under the US locale. The try block is used in place of
        // EXPECT_THROW because the error number is checked as well.
        Variant("12.5").to_r8();
        ADD_FAILURE() << "12.5 is no number under de_DE";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), E_TYPE_MISMATCH);
    }
}

}  // namespace
}  // namespace trevanqo::automation
