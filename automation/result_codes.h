// The 32-bit result codes that the object layer reports to hosts.
//
// A host of the automation runtime receives every failure as one of these
// numbers. A run-time error n of the language runtime travels as
// 0x800A0000 + n, so a host written in that style sees Number n.
#pragma once

#include "requires_cxx20.h"

#include <cstdint>

namespace trevanqo::automation {

using HRESULT = std::int32_t;

constexpr HRESULT hresult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

// Run-time errors of the language runtime.
constexpr HRESULT runtime_error(int n) { return hresult(0x800A0000u + static_cast<std::uint32_t>(n)); }
inline constexpr HRESULT E_INVALID_PROCEDURE_CALL = runtime_error(5);   // 0x800A0005
inline constexpr HRESULT E_OVERFLOW = runtime_error(6);                 // 0x800A0006
inline constexpr HRESULT E_DIVISION_BY_ZERO = runtime_error(11);        // 0x800A000B
inline constexpr HRESULT E_TYPE_MISMATCH = runtime_error(13);           // 0x800A000D
inline constexpr HRESULT E_INVALID_PROPERTY_VALUE = runtime_error(380); // 0x800A017C
inline constexpr HRESULT E_OBJECT_REQUIRED = runtime_error(424);        // 0x800A01A8
inline constexpr HRESULT E_NOT_SUPPORTED = runtime_error(438);          // 0x800A01B6
inline constexpr HRESULT E_INVALID_PORT_NUMBER = runtime_error(8002);   // 0x800A1F42
inline constexpr HRESULT E_PORT_ALREADY_OPEN = runtime_error(8005);     // 0x800A1F45

// Errors of the dispatch layer itself, raised before any member runs.
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hresult(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hresult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hresult(0x80020006);
inline constexpr HRESULT DISP_E_EXCEPTION = hresult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = hresult(0x8002000A);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hresult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hresult(0x8002000F);

// Generic and class-creation errors.
inline constexpr HRESULT E_NOTIMPL = hresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hresult(0x80004002);
inline constexpr HRESULT E_POINTER = hresult(0x80004003);
inline constexpr HRESULT E_FAIL = hresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = hresult(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hresult(0x80070057);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult(0x80040111);
inline constexpr HRESULT CO_E_CLASSSTRING = hresult(0x800401F3);
inline constexpr HRESULT E_MOD_NOT_FOUND = hresult(0x8007007E);
inline constexpr HRESULT E_ACCESSDENIED = hresult(0x80070005);

// Object-defined errors start here (the component adds its own offsets).
inline constexpr HRESULT OBJECT_ERROR_BASE = hresult(0x80040000);

constexpr bool failed(HRESULT hr) { return hr < 0; }
constexpr bool succeeded(HRESULT hr) { return hr >= 0; }

}  // namespace trevanqo::automation
