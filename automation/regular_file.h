// Files that the object layer reads or loads (the registration store, a
// server library) must be regular files once symbolic links are followed:
// opening a FIFO blocks until a writer comes, and a device such as
// /dev/zero never ends. The checks below never block.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "automation/export.h"

namespace trevanqo::automation {

// Why `path` is no regular file ("it is a FIFO, not a regular file", the
// system's reason when it cannot be examined), or empty when it is one.
// stat(2) follows links and opens nothing, so it cannot block.
TREVANQO_API std::optional<std::string> why_not_regular_file(const std::string& path);

struct FileRead {
    enum class Status { Read, Missing, Refused } status = Status::Missing;
    std::string text;    // the contents, when Read
    std::string reason;  // why, when Refused
};

// The contents of `path`, at most `max_bytes`: opened without blocking,
// then checked with fstat to be a regular file (so no race between check
// and read), and refused when it holds more than `max_bytes`.
TREVANQO_API FileRead read_regular_file(const std::string& path, std::size_t max_bytes);

}  // namespace trevanqo::automation
