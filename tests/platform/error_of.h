// The Error a call throws, for tests of refused writes.
#pragma once

#include <gtest/gtest.h>

#include "automation/error.h"

namespace trevanqo::platform::testing {

// Runs `body` and returns the Error it throws; fails the test if none.
template <class Body>
automation::Error error_of(Body body) {
    try {
        body();
    } catch (const automation::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error thrown";
    return automation::Error(0, "", "");
}

}  // namespace trevanqo::platform::testing
