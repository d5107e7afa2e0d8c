// The Win32 error that Windows would give for a failure that POSIX reports
// as an errno value: the one place where the POSIX layer translates them.
#ifndef DIRPEEK_PLATFORM_POSIX_ERRORS_H_
#define DIRPEEK_PLATFORM_POSIX_ERRORS_H_

#include "platform/win32.h"

// A path that is missing, or whose directory part is not one, is
// ERROR_PATH_NOT_FOUND; no access ERROR_ACCESS_DENIED; the lack of
// descriptors or memory ERROR_TOO_MANY_OPEN_FILES or ERROR_NOT_ENOUGH_MEMORY;
// a network, device or I/O failure the error of Windows' own for its kind;
// anything else ERROR_READ_FAULT.
DWORD win32ErrorOf(int error);

#endif  // DIRPEEK_PLATFORM_POSIX_ERRORS_H_
