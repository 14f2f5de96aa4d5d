// PLACEHOLDER: US facts until the environment reader lands.
#include "platform/locale.h"

namespace trevanqo::platform {

LocaleFacts locale_from_environment() { return LocaleFacts::us(); }

namespace {
LocaleFacts& cached() {
    static LocaleFacts facts = locale_from_environment();
    return facts;
}
}  // namespace

const LocaleFacts& user_locale() { return cached(); }
void refresh_user_locale() { cached() = locale_from_environment(); }

}  // namespace trevanqo::platform
