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

// Whether `stream` writes to a terminal: on POSIX a terminal device, on
// Windows a console.
bool isTerminal(std::FILE* stream);

#endif  // DIRPEEK_LISTING_TEXT_OUTPUT_H_
