// Text for standard output and standard error, written as the characters it
// holds.
#ifndef DIRPEEK_LISTING_TEXT_OUTPUT_H_
#define DIRPEEK_LISTING_TEXT_OUTPUT_H_

#include <cstddef>
#include <cstdio>

// Writes the `length` bytes of path text and messages at `text` to `stream`.
// To a file or a pipe they go through the stream as they are (on Windows in
// its text mode, so that lines end in CR LF). On Windows, where the stream
// is a console, they go to the console as UTF-16, converted from the ANSI
// code page, so that every name shows as it is whatever the console's own
// code page; `text` then ends with whole characters, as rows and messages
// do. Returns false, with errno set, when they could not be written.
bool writeText(std::FILE* stream, const char* text, std::size_t length);

// writeText for a NUL-terminated text.
bool writeText(std::FILE* stream, const char* text);

// Flushes `stream`. Returns false, with errno set, when it could not be
// written, then or before: msvcrt's fflush can return 0 after a write failed,
// and the stream's error flag tells on every platform.
bool flushText(std::FILE* stream);

// Whether the write that failed last (writeText or flushText) failed because
// the pipe it wrote to has no reader any more, as when `head -1` has taken
// its line and gone. On Windows that is told by the Win32 error of the failed
// write; on POSIX never, since there the reader's going ends the process by
// SIGPIPE first.
bool readerHasGone();

// Whether `stream` writes to a terminal: on POSIX a terminal device, on
// Windows a console.
bool isTerminal(std::FILE* stream);

#endif  // DIRPEEK_LISTING_TEXT_OUTPUT_H_
