#include "tools/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace trevanqo::tools {

namespace {
int first_error = 0;  // errno of the first failed write or flush
}

bool output_ok() {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if ((!flushed || std::ferror(stdout)) && first_error == 0) first_error = errno ? errno : EIO;
    return flushed && !std::ferror(stdout);
}

int report_output_failure(const Usage& usage) {
    const std::string text = message_prefix(usage) + "cannot write the output: " +
                             std::strerror(first_error ? first_error : EIO) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 1;
}

int finish_output(const Usage& usage) { return output_ok() ? 0 : report_output_failure(usage); }

}  // namespace trevanqo::tools
