/*
 * Turns failures between their two forms, a thrown Error and a result code with details kept per
 * thread. On the way out, hresult_of_current_exception stores the details and returns the code. On
 * the way back, take_error_info pairs a code with its details again and empties the slot.
 */
#include "automation/error.h"

#include <new>
#include <optional>

namespace trevanqo::automation {

Error::Error(HRESULT number, std::string source, std::string description)
    : number_(number), source_(std::move(source)), description_(std::move(description)) {}

Error::~Error() = default;

std::string_view standard_description(HRESULT number) {
    switch (static_cast<std::uint32_t>(number)) {
        case 0x800A0005u: return "Invalid procedure call or argument";
        case 0x800A0006u: return "Overflow";
        case 0x800A000Bu: return "Division by zero";
        case 0x800A000Du: return "Type mismatch";
        case 0x800A017Cu: return "Invalid property value";
        case 0x800A01A8u: return "Object required";
        case 0x800A01B6u: return "Object doesn't support this property or method";
        case 0x800A1F42u: return "Invalid port number";
        case 0x80020003u: return "Member not found.";
        case 0x80020005u: return "Type mismatch.";
        case 0x80020006u: return "Unknown name.";
        case 0x8002000Au: return "Out of present range.";
        case 0x8002000Eu: return "Invalid number of parameters.";
        case 0x80004001u: return "Not implemented";
        case 0x80004002u: return "No such interface supported";
        case 0x80004005u: return "Unspecified error";
        case 0x8000FFFFu: return "Catastrophic failure";
        case 0x8007000Eu: return "Out of memory";
        case 0x80070057u: return "The parameter is incorrect.";
        case 0x80040111u: return "ClassFactory cannot supply requested class";
        case 0x800401F3u: return "Invalid class string";
        case 0x8007007Eu: return "The specified module could not be found";
        case 0x80070005u: return "Access is denied.";
        default: return "";
    }
}

Error Error::runtime(HRESULT number) {
    std::string_view text = standard_description(number);
    // A code without a table entry still gets a text: 0x80040150 is not listed, so its description
    // becomes "Automation error".
    if (text.empty()) text = "Automation error";
    return Error(number, std::string(LIBRARY_SOURCE), std::string(text));
}

namespace detail {
constinit thread_local bool has_error_info = false;
}

namespace {
// Holds a value exactly when has_error_info is true. The two must change together, because
// clear_error_info looks at the flag alone.
thread_local std::optional<Error> current_error_info;
}

void set_error_info(const Error& error) {
    current_error_info = error;
    detail::has_error_info = true;
}

void detail::discard_error_info() noexcept {
    current_error_info.reset();
    has_error_info = false;
}

HRESULT hresult_of_current_exception() noexcept {
    try {
        // Rethrows the exception being handled so that the clauses can sort it by type; with none
        // active, this ends the program. Error and std::bad_alloc derive from std::exception, so
        // their clauses must come before its own.
        throw;
    } catch (const Error& e) {
        set_error_info(e);
        return e.number();
    } catch (const std::bad_alloc&) {
        set_error_info(Error::runtime(E_OUTOFMEMORY));
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        set_error_info(Error(E_UNEXPECTED, std::string(LIBRARY_SOURCE), e.what()));
        return E_UNEXPECTED;
    } catch (...) {
        set_error_info(Error::runtime(E_UNEXPECTED));
        return E_UNEXPECTED;
    }
}

Error take_error_info(HRESULT number) {
    // Details left by another failure are not attached to this code: with 0x800A0006 stored and
    // 0x80004005 asked for, the caller gets "Unspecified error". Either way the slot ends up
    // empty, so details are handed out once.
    if (current_error_info && current_error_info->number() == number) {
        Error e = std::move(*current_error_info);
        detail::discard_error_info();
        return e;
    }
    detail::discard_error_info();
    return Error::runtime(number);
}

}  // namespace trevanqo::automation
