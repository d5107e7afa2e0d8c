// What the user is told when a directory could not be read: one text for
// each Win32 error, the same on both builds.
#ifndef DIRPEEK_LISTING_READ_ERRORS_H_
#define DIRPEEK_LISTING_READ_ERRORS_H_

#include <cstddef>

#include "platform/win32.h"

// The reason for `error`, in lower case without a full stop; null for an
// error that has none here.
const char* readErrorText(DWORD error);

// Bytes that readErrorReason may write.
inline constexpr std::size_t kReasonBytes = 1024;

// The reason for `error` as a message line gives it: readErrorText's words;
// for an error that has none, the system's words with the number after them,
// "The handle is invalid (error 6)"; where the system has none either, the
// number alone, "error 6". Returns the text, written at `out` (kReasonBytes)
// where it is not the table's.
const char* readErrorReason(DWORD error, char* out);

// The system's own words for `error` at `out`, NUL-terminated in at most
// `size` bytes: on Windows those of FormatMessageW, in the user's language,
// in the ANSI code page, on one line (each run of line breaks and other
// controls one blank) and without a closing full stop. False where there are
// none, or they do not fit; always on the POSIX port, which gives only the
// errors that its table holds.
bool systemErrorWords(DWORD error, char* out, std::size_t size);

#endif  // DIRPEEK_LISTING_READ_ERRORS_H_
