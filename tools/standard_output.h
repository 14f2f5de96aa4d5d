// Write failures on stdout (a full disk, /dev/full, a closed descriptor)
// are failures of the command, not silent successes: every command ends
// with finish_output() and exits with what it returns.
#pragma once

#include "tools/options.h"

namespace trevanqo::tools {

// Flushes stdout. True when everything written so far reached it.
bool output_ok();

// 0 when stdout took everything; otherwise reports the system's reason on
// stderr ("trevanqo decode: cannot write the output: No space left on
// device") and returns 1.
int finish_output(const Usage& usage);

// The same report, for a command that found the failure on its own. A
// closed pipe (EPIPE) reports nothing: the program ends by SIGPIPE, as it
// would had the signal not been ignored.
int report_output_failure(const Usage& usage);

}  // namespace trevanqo::tools
