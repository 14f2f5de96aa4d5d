#include "tools/standard_output.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>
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
    // The reader has gone (`| head -1`): end as any program writing to a
    // closed pipe does, quietly by SIGPIPE, even where a library (GIO's
    // sockets) has set the signal aside and the write came back EPIPE.
    if (first_error == EPIPE) {
        std::signal(SIGPIPE, SIG_DFL);
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_UNBLOCK, &pipe_signal, nullptr);
        std::raise(SIGPIPE);
    }
    const std::string text = message_prefix(usage) + "cannot write the output: " +
                             std::strerror(first_error ? first_error : EIO) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 1;
}

int finish_output(const Usage& usage) { return output_ok() ? 0 : report_output_failure(usage); }

}  // namespace trevanqo::tools
