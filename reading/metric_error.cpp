/*
 * Builds a fresh error from the header's constants and returns it; the caller does the throwing.
 */
#include "reading/metric_error.h"

#include <string>

namespace trevanqo {

automation::Error invalid_metric_error() {
    return automation::Error(INVALID_METRIC_ERROR, std::string(INVALID_METRIC_SOURCE),
                             std::string(INVALID_METRIC_DESCRIPTION));
}

}  // namespace trevanqo
