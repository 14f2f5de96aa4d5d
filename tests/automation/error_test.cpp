// Error objects: the runtime's standard errors, and how a failure crosses
// the dispatch boundary as a result code plus error info and back.
#include "automation/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trevanqo::automation {
namespace {

TEST(Error, RuntimeErrorsCarryTheStandardTextsAndTheLibrarySource) {
    struct Row {
        int line;
        int n;
        std::uint32_t number;
        const char* description;
    };
    const Row rows[] = {
        {__LINE__, 5, 0x800A0005u, "Invalid procedure call or argument"},
        {__LINE__, 6, 0x800A0006u, "Overflow"},
        {__LINE__, 11, 0x800A000Bu, "Division by zero"},
        {__LINE__, 13, 0x800A000Du, "Type mismatch"},
        {__LINE__, 424, 0x800A01A8u, "Object required"},
        {__LINE__, 438, 0x800A01B6u, "Object doesn't support this property or method"},
    };
    for (const Row& row : rows) {
        Error e = Error::runtime(runtime_error(row.n));
        EXPECT_EQ(static_cast<std::uint32_t>(e.number()), row.number) << "line " << row.line;
        EXPECT_EQ(e.source(), "Trevanqo") << "line " << row.line;
        EXPECT_EQ(e.description(), row.description) << "line " << row.line;
        EXPECT_STREQ(e.what(), row.description) << "line " << row.line;
    }
    EXPECT_EQ(Error::invalid_procedure_call().number(), runtime_error(5));
    EXPECT_EQ(Error::overflow().number(), runtime_error(6));
    EXPECT_EQ(Error::division_by_zero().number(), runtime_error(11));
    EXPECT_EQ(Error::type_mismatch().number(), runtime_error(13));
    EXPECT_EQ(Error::object_required().number(), runtime_error(424));
    EXPECT_EQ(Error::not_supported().number(), runtime_error(438));
    // A code without a standard text still gets a description.
    EXPECT_FALSE(Error::runtime(hresult(0x80041234)).description().empty());
}

TEST(Error, CatchToHresultStoresTheErrorAndTakeErrorInfoHandsItBack) {
    const HRESULT metric = OBJECT_ERROR_BASE + 513;
    HRESULT hr = catch_to_hresult([&]() -> HRESULT {
        throw Error(metric, "GPS_Reading Object", "An Invalid Metric Type was specified");
    });
    ASSERT_EQ(hr, metric);
    try {
        throw_if_failed(hr);
        ADD_FAILURE() << "no error thrown";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), metric);
        EXPECT_EQ(e.source(), "GPS_Reading Object");
        EXPECT_EQ(e.description(), "An Invalid Metric Type was specified");
    }
    // Taken once: asked again, the standard text is made up.
    Error again = take_error_info(metric);
    EXPECT_EQ(again.source(), "Trevanqo");

    // Error info for another number is not handed out for this one.
    catch_to_hresult([]() -> HRESULT { throw Error::overflow(); });
    Error other = take_error_info(E_TYPE_MISMATCH);
    EXPECT_EQ(other.number(), E_TYPE_MISMATCH);
    EXPECT_EQ(other.description(), "Type mismatch");

    // Nothing but a result code crosses: other exceptions are unexpected.
    EXPECT_EQ(catch_to_hresult([]() -> HRESULT { throw std::runtime_error("boom"); }), E_UNEXPECTED);
    EXPECT_EQ(take_error_info(E_UNEXPECTED).description(), "boom");
    EXPECT_EQ(catch_to_hresult([]() -> HRESULT { throw 42; }), E_UNEXPECTED);
    EXPECT_EQ(catch_to_hresult([]() -> HRESULT { return S_FALSE; }), S_FALSE);
    EXPECT_NO_THROW(throw_if_failed(S_FALSE));
}

}  // namespace
}  // namespace trevanqo::automation
