// Comparison of variants and three-valued And, as `Equals` relies on them.
// Rows in the style of VARCMP(left, right, expected); each row is checked
// in both orders, since `a = b` and `b = a` must agree.
#include "automation/compare.h"

#include <gtest/gtest.h>

#include "automation/error.h"
#include "locale_environment.h"
#include "test_objects.h"

namespace trevanqo::automation {

// Found by argument lookup, so that failures print the values.
static std::ostream& operator<<(std::ostream& os, Tristate t) {
    return os << (t == Tristate::True ? "True" : t == Tristate::False ? "False" : "Null");
}

namespace {

using testing::CountedObject;

constexpr int TYPE_MISMATCH = 13;
constexpr Tristate T = Tristate::True, F = Tristate::False, N = Tristate::Null;

struct CompareRow {
    int line;
    Variant left;
    Variant right;
    Tristate expected;
    int error = 0;  // a run-time error number instead of a result
};

Tristate compare_or_fail(const Variant& a, const Variant& b, int expected_error, int line) {
    try {
        Tristate t = equal(a, b);
        EXPECT_EQ(expected_error, 0) << "line " << line << ": expected error " << expected_error;
        return t;
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), runtime_error(expected_error)) << "line " << line;
        return N;
    }
}

TEST(Compare, VariantEquality) {
    testing::LocaleEnvironment us;  // strings read as US numbers
    bool destroyed = false;
    Ref<Dispatch> object(new CountedObject(&destroyed));
    const CompareRow rows[] = {
        // numbers compare by value at the wider precision
        {__LINE__, Variant(std::int16_t{1}), Variant(1.0), T},
        {__LINE__, Variant(std::int16_t{1}), Variant(std::int32_t{1}), T},
        {__LINE__, Variant(std::int32_t{2147483647}), Variant(2147483647.0), T},
        {__LINE__, Variant(std::int32_t{2147483647}), Variant(2147483647.5), F},
        {__LINE__, Variant(35.7f), Variant(35.7), F},
        {__LINE__, Variant(35.7f), Variant(static_cast<double>(35.7f)), T},
        {__LINE__, Variant(35.7f), Variant(35.7f), T},
        {__LINE__, Variant(0.1f), Variant(0.1), F},
        {__LINE__, Variant(0.5f), Variant(0.5), T},
        {__LINE__, Variant(0.0), Variant(-0.0), T},
        // a Date is its day count
        {__LINE__, Variant::date(37622), Variant(37622.0), T},
        {__LINE__, Variant::date(37622), Variant(std::int32_t{37622}), T},
        {__LINE__, Variant::date(37622.5), Variant(37622.5f), T},
        {__LINE__, Variant::date(37622.5), Variant::date(37622.5000001), F},
        // a Boolean is -1 or 0
        {__LINE__, Variant(true), Variant(std::int16_t{-1}), T},
        {__LINE__, Variant(true), Variant(std::int16_t{1}), F},
        {__LINE__, Variant(false), Variant(std::int32_t{0}), T},
        {__LINE__, Variant(true), Variant(true), T},
        {__LINE__, Variant(true), Variant(false), F},
        // Empty is 0 against a number and "" against a string
        {__LINE__, Variant(), Variant(std::int16_t{0}), T},
        {__LINE__, Variant(), Variant(0.5), F},
        {__LINE__, Variant(), Variant(""), T},
        {__LINE__, Variant(), Variant("0"), F},
        {__LINE__, Variant(), Variant(), T},
        // strings exactly, or as numbers against numbers
        {__LINE__, Variant("abc"), Variant("abc"), T},
        {__LINE__, Variant("abc"), Variant("ABC"), F},
        {__LINE__, Variant("12.5"), Variant(12.5), T},
        {__LINE__, Variant(" 12.5 "), Variant(12.5f), T},
        {__LINE__, Variant("12.50"), Variant("12.5"), F},
        {__LINE__, Variant("abc"), Variant(std::int16_t{1}), N, TYPE_MISMATCH},
        // null wins over everything, objects included
        {__LINE__, Variant::null(), Variant(std::int16_t{1}), N},
        {__LINE__, Variant::null(), Variant::null(), N},
        {__LINE__, Variant::null(), Variant(), N},
        {__LINE__, Variant::null(), Variant("abc"), N},
        {__LINE__, Variant::null(), Variant(object), N},
        // objects do not compare
        {__LINE__, Variant(object), Variant(object), N, TYPE_MISMATCH},
        {__LINE__, Variant(object), Variant(std::int16_t{1}), N, TYPE_MISMATCH},
        {__LINE__, Variant::nothing(), Variant(), N, TYPE_MISMATCH},
    };
    for (const CompareRow& row : rows) {
        EXPECT_EQ(compare_or_fail(row.left, row.right, row.error, row.line), row.expected) << "line " << row.line;
        EXPECT_EQ(compare_or_fail(row.right, row.left, row.error, row.line), row.expected)
            << "line " << row.line << " reversed";
        Variant left = row.left;
        EXPECT_EQ(compare_or_fail(Variant::by_ref(left), row.right, row.error, row.line), row.expected)
            << "line " << row.line << " by ref";
    }
}

TEST(Compare, LogicalAndIsThreeValued) {
    struct Row {
        Tristate a, b, expected;
    };
    const Row table[] = {
        {T, T, T}, {T, F, F}, {T, N, N},  //
        {F, T, F}, {F, F, F}, {F, N, F},  //
        {N, T, N}, {N, F, F}, {N, N, N},
    };
    for (const Row& row : table) EXPECT_EQ(logical_and(row.a, row.b), row.expected) << row.a << " And " << row.b;

    EXPECT_TRUE(is_true(T));
    EXPECT_FALSE(is_true(F));
    EXPECT_FALSE(is_true(N)) << "null is not True where a condition needs a Boolean";
}

TEST(Compare, UnderACommaLocaleStringsReadWithTheComma) {
    SKIP_WITHOUT_GERMAN();
    testing::LocaleEnvironment environment;
    testing::LocaleEnvironment::set("LC_ALL", testing::GERMAN);
    automation::refresh_user_locale();
    EXPECT_EQ(equal(Variant("12,5"), Variant(12.5)), T);
    EXPECT_THROW(equal(Variant("12.5"), Variant(12.5)), Error);
}

}  // namespace
}  // namespace trevanqo::automation
