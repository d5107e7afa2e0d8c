// What the user is told when a directory could not be read: one text for
// each Win32 error, the same on both builds.
#ifndef DIRPEEK_LISTING_READ_ERRORS_H_
#define DIRPEEK_LISTING_READ_ERRORS_H_

#include "platform/win32.h"

// The reason for `error`, in lower case without a full stop; null for an
// error that has none here, which is then told by its number.
const char* readErrorText(DWORD error);

#endif  // DIRPEEK_LISTING_READ_ERRORS_H_
