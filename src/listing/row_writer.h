// One listing row, written into memory without printf: exactly the bytes that
// printf gives for the row's two formats, for every path, size and time, or
// the same with the path as a terminal shows it.
#ifndef DIRPEEK_LISTING_ROW_WRITER_H_
#define DIRPEEK_LISTING_ROW_WRITER_H_

#include <cstddef>

#include "platform/win32.h"

// The row as printf formats it: the path and the size, then the local time
// (year, month, day, hour, minute, second, milliseconds). writeRow is held to
// these by the tests.
inline constexpr char kPathAndSizeFormat[] = "%-32s %10lld ";
inline constexpr char kTimeFormat[] = "\t%4d-%02d-%02d %2d:%02d:%02d.%03d\n";

// How a row writes its path: its bytes exactly, for a file or a pipe, or as
// a terminal shows it (listing/terminal_text.h), padded to 32 of the
// terminal's columns rather than bytes.
enum class PathText { kBytes, kShown };

// The most bytes a row takes besides its path and the path's padding to 32
// columns: a blank, a size of up to 20 characters, a blank and a tab, seven
// time fields of up to 5 digits each (a WORD), six separators and the line end.
inline constexpr std::size_t kRowBytesBesidesPath = 1 + 20 + 2 + 7 * 5 + 6 + 1;

// The most bytes the row of a path of `pathLength` bytes takes. A shown path
// is never longer than its bytes, but may take fewer columns than bytes.
constexpr std::size_t rowBytesAtMost(std::size_t pathLength, PathText text) {
  const std::size_t padded =
      text == PathText::kBytes ? (pathLength < 32 ? 32 : pathLength) : pathLength + 32;
  return padded + kRowBytesBesidesPath;
}

// Writes the row of the `pathLength` bytes at `path`, `size` and `time` at
// `out`, which has room for rowBytesAtMost(pathLength, text) bytes, and
// returns the end of what it wrote. With PathText::kBytes the row is
// printf's: the path then blanks to 32 bytes, a blank, the size
// right-justified in 10 columns (a size of 2^63 or more, given as a negative
// number, prints negative), a blank, and the time. With PathText::kShown the
// path is as a terminal shows it, then blanks to 32 of its columns, and the
// rest as printf's.
char* writeRow(char* out, const char* path, std::size_t pathLength, long long size,
               const SYSTEMTIME& time, PathText text);

#endif  // DIRPEEK_LISTING_ROW_WRITER_H_
