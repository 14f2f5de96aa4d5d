// Creation of registered classes by ProgID, as a host's CreateObject does.
#pragma once

#include "requires_cxx20.h"

#include <string_view>

#include "dispatch.h"
#include "export.h"

namespace trevanqo::automation {

// Finds the class in the registration stores (automation/store_search.h:
// the user's, then the system's, then a host's own), loads its library, asks its class
// factory and returns the new object's dispatch interface. Throws Error:
// - 0x800401F3 "Invalid class string" for an unknown ProgID (matched in
//   any case), the description naming the store and the hint to run
//   `trevanqo register`;
// - 0x8007007E "The specified module could not be found" (with the path
//   and the loader's reason) when the library is missing, is no regular
//   file (checked first: loading a FIFO would block) or does not load;
// - 0x80040150 with the store's path and line when the store is damaged.
TREVANQO_API Ref<Dispatch> CreateObject(std::string_view progid);

}  // namespace trevanqo::automation
