#include "listing/report.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "listing/row_writer.h"
#include "listing/text_output.h"

namespace {

// Rows are written into memory of our own and go to the stream in runs of
// this size at most, through the stream, so that on Windows its text mode ends
// each line with CR LF, or to the console that it is (writeText). A row that
// would not fit (a path longer than any the search reports) gets memory of
// its own.
constexpr std::size_t kRowsAtOnce = 32 * 1024;

[[noreturn]] void throwWriteError() {
  throw WriteError{errno, readerHasGone()};
}

void putOrThrow(std::FILE* stream, const char* begin, const char* end) {
  if (!writeText(stream, begin, static_cast<std::size_t>(end - begin))) {
    throwWriteError();
  }
}

}  // namespace

void writeList(std::FILE* stream, const FileList& list, LocalOffsets& offsets, PathText text) {
  // Not on the stack, which may be small (ulimit -s), and not in each
  // thread's own storage, which the read-ahead's workers keep on their small
  // stacks: rows are printed on the thread that runs the search alone.
  static char rows[kRowsAtOnce];
  char* end = rows;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const FileEntry& entry = list[i];
    const std::size_t pathLength = std::strlen(entry.path);
    const std::size_t most = rowBytesAtMost(pathLength, text);
    const SYSTEMTIME time = localCalendarTime(offsets, entry.lastWriteTime, entry.offset);
    if (most > static_cast<std::size_t>(rows + sizeof rows - end)) {
      putOrThrow(stream, rows, end);
      end = rows;
      if (most > sizeof rows) {
        const auto row = std::make_unique_for_overwrite<char[]>(most);
        putOrThrow(stream, row.get(),
                   writeRow(row.get(), entry.path, pathLength, entry.size, time, text));
        continue;
      }
    }
    end = writeRow(end, entry.path, pathLength, entry.size, time, text);
  }
  putOrThrow(stream, rows, end);
}

void writeRows(std::FILE* stream, const char* rows, std::size_t length) {
  putOrThrow(stream, rows, rows + length);
}

void flushRows(std::FILE* stream) {
  if (!flushText(stream)) {
    throwWriteError();
  }
}

void printList(std::FILE* stream, const FileList& list, LocalOffsets& offsets, PathText text) {
  writeList(stream, list, offsets, text);
  flushRows(stream);
}
