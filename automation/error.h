// Error objects: a result code, a source and a description.
//
// Inside the typed C++ API a failure is thrown as `Error`. At the dispatch
// boundary it becomes a result code plus the thread's error-info object,
// which is how the automation runtime hands failures to hosts; the layer
// turns one form into the other in both directions.
#pragma once

#include "requires_cxx20.h"

#include <exception>
#include <string>
#include <string_view>

#include "result_codes.h"
#include "export.h"

namespace trevanqo::automation {

// Source of every error the system raises, apart from the metric error.
inline constexpr std::string_view LIBRARY_SOURCE = "Trevanqo";

class TREVANQO_API Error : public std::exception {
public:
    Error(HRESULT number, std::string source, std::string description);
    ~Error() override;  // out of line: the vtable and type information live in the object layer

    HRESULT number() const noexcept { return number_; }
    const std::string& source() const noexcept { return source_; }
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // The runtime's own errors, with their usual texts and source "Trevanqo".
    static Error runtime(HRESULT number);
    static Error invalid_procedure_call() { return runtime(E_INVALID_PROCEDURE_CALL); }
    static Error overflow() { return runtime(E_OVERFLOW); }
    static Error division_by_zero() { return runtime(E_DIVISION_BY_ZERO); }
    static Error type_mismatch() { return runtime(E_TYPE_MISMATCH); }
    static Error object_required() { return runtime(E_OBJECT_REQUIRED); }
    static Error not_supported() { return runtime(E_NOT_SUPPORTED); }

private:
    HRESULT number_;
    std::string source_;
    std::string description_;
};

// The usual text of a result code the layer knows, or "" for others.
TREVANQO_API std::string_view standard_description(HRESULT number);

// Initial-exec: the flag below sits in the static TLS block, so reading it
// costs one load, with no __tls_get_addr call through the PLT. A library
// loaded later by dlopen (a Python module, a server) still gets its place
// from the block's reserve, which one byte does not strain.
#if defined(__ELF__)
#define TREVANQO_INITIAL_EXEC __attribute__((tls_model("initial-exec")))
#else
#define TREVANQO_INITIAL_EXEC
#endif

namespace detail {
// Whether the thread holds error info. Every call through a dispatch
// interface clears it first, and nearly always there is none to clear.
extern TREVANQO_API constinit thread_local bool has_error_info TREVANQO_INITIAL_EXEC;
TREVANQO_API void discard_error_info() noexcept;
}  // namespace detail

// The thread's error-info object, as the runtime keeps it between a failing
// call and the caller that asks for details.
TREVANQO_API void set_error_info(const Error& error);
inline void clear_error_info() noexcept {
    if (detail::has_error_info) detail::discard_error_info();
}
// The details of the last failure on this thread, matched to `number`: when
// no error info was set for it, an Error with the standard text is made up.
TREVANQO_API Error take_error_info(HRESULT number);

// Inside a catch block: stores the exception being handled as error info
// and returns its result code (an Error's number; E_OUTOFMEMORY for
// std::bad_alloc; E_UNEXPECTED for anything else).
TREVANQO_API HRESULT hresult_of_current_exception() noexcept;

// Runs `body`; an Error it throws is stored as error info and its number
// returned. Any other exception becomes E_UNEXPECTED, so that nothing but a
// result code crosses a dispatch boundary.
template <class Body>
HRESULT catch_to_hresult(Body&& body) noexcept {
    try {
        clear_error_info();
        return body();
    } catch (...) {
        return hresult_of_current_exception();
    }
}

// Throws the error behind a failed result code.
inline void throw_if_failed(HRESULT hr) {
    if (failed(hr)) throw take_error_info(hr);
}

}  // namespace trevanqo::automation
