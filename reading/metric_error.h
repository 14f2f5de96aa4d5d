// The invalid-metric error of the navigation methods: raised when a
// distance or time metric is not one of its enumeration's values.
#pragma once

#include <string_view>

#include "automation/error.h"

namespace trevanqo {

// The object-error base 0x80040000 plus 513; -2147220991 as a signed Long.
inline constexpr automation::HRESULT INVALID_METRIC_ERROR = automation::OBJECT_ERROR_BASE + 513;
inline constexpr std::string_view INVALID_METRIC_SOURCE = "GPS_Reading Object";
inline constexpr std::string_view INVALID_METRIC_DESCRIPTION = "An Invalid Metric Type was specified";

// 0x80040201, source "GPS_Reading Object", description "An Invalid Metric
// Type was specified"; no help file, no help context.
automation::Error invalid_metric_error();

}  // namespace trevanqo
