// The messages for a listing that could not be completed. Each returns the
// exit status for it, 2.
#ifndef DIRPEEK_CLI_ERRORS_H_
#define DIRPEEK_CLI_ERRORS_H_

#include "listing/report.h"

// Standard output could not be written. Said with the system's reason, but
// for a pipe whose reader has gone: that reader wants no more, and ends
// dirpeek without a word, as SIGPIPE ends the POSIX port.
int reportWriteError(const WriteError& failure);

// The local time zone could not be loaded; `error` is the errno value.
int reportTimeZoneError(int error);

// Memory ran out while a pattern was being listed.
int reportOutOfMemory();

#endif  // DIRPEEK_CLI_ERRORS_H_
