// Path text as a terminal shows it: each character that is not printable in
// the user's locale (a control, or bytes that are no character there) as '?',
// so that a name cannot act on the terminal, and the columns that the rest
// takes, so that rows line up.
#ifndef DIRPEEK_LISTING_TERMINAL_TEXT_H_
#define DIRPEEK_LISTING_TERMINAL_TEXT_H_

#include <cstddef>
#include <cstdio>

// One character of path text as the terminal shows it.
struct ShownCharacter {
  std::size_t bytes;  // of the text, at least 1
  int columns;        // 0, 1 or 2; -1 where it is not printable
};

// The character that begins the `length` bytes at `text` (at least one), in
// the locale's character type on POSIX and the ANSI code page on Windows. A
// byte that begins no character is one of its own, not printable. Safe on any
// number of threads at once.
ShownCharacter shownCharacter(const char* text, std::size_t length);

struct ShownText {
  char* end;            // of what was written
  std::size_t columns;  // that it takes on the terminal
};

// Writes the `length` bytes at `text` at `out` as the terminal shows them:
// every character that is not printable as one '?', the others as they are.
// Never more bytes than `length`.
ShownText writeShown(char* out, const char* text, std::size_t length);

// Writes the NUL-terminated `text` to `stream` (through writeText) as the
// terminal shows it. Returns false, with errno set, when it could not be
// written.
bool writeShownText(std::FILE* stream, const char* text);

#endif  // DIRPEEK_LISTING_TERMINAL_TEXT_H_
