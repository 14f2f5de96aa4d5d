// Button captions with an access key, from the window's "&" form to GTK's.
#pragma once

#include <string>
#include <string_view>

namespace trevanqo::platform::detail {

// "&Enable" -> "_Enable": "&" marks the access key, "&&" is a literal "&",
// and a literal "_" is doubled so that GTK shows it. A trailing lone "&"
// is dropped.
std::string gtk_mnemonic_label(std::string_view caption);

}  // namespace trevanqo::platform::detail
