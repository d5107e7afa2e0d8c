// The messages for a listing that could not be completed. Each returns the
// exit status for it, 2.
#ifndef DIRPEEK_CLI_ERRORS_H_
#define DIRPEEK_CLI_ERRORS_H_

// Standard output could not be written; `error` is the errno value.
int reportWriteError(int error);

// The local time zone could not be loaded; `error` is the errno value.
int reportTimeZoneError(int error);

// Memory ran out while a pattern was being listed.
int reportOutOfMemory();

#endif  // DIRPEEK_CLI_ERRORS_H_
