// The listing's collector: the search's reports go into the list, and from
// there to the output a batch at a time, with the rows prepared on other
// threads written among them in the walk's order.
#include "listing/listing_collector.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "listing/file_list.h"
#include "listing/local_time.h"
#include "listing/read_errors.h"
#include "listing/report.h"
#include "listing/row_writer.h"
#include "listing/terminal_text.h"
#include "listing/text_output.h"

namespace {

// Whether the list holds a whole batch: the next entry might need a block
// more.
bool batchFull(const FileCollector::State& state) {
  const FileList& list = state.list;
  return list.size() == state.batchEntries || (list.size() != 0 && list.textLeft < MAX_PATH);
}

long long sizeOf(const WIN32_FIND_DATAA& findData) {
  return static_cast<long long>((static_cast<unsigned long long>(findData.nFileSizeHigh) << 32) |
                                findData.nFileSizeLow);
}

// Writes the rows of what the list holds, and empties it.
void writeBatch(FileCollector::State& state) {
  writeList(state.output, state.list, state.offsets, state.rowPaths);
  state.unflushed += state.list.size();
  state.list.clear();
}

void flush(FileCollector::State& state) {
  flushRows(state.output);
  state.unflushed = 0;
  state.batchEntries = FileList::kEntriesPerBlock;
}

}  // namespace

void FileCollector::add(const char* path, const WIN32_FIND_DATAA& findData, StampOffset offset) {
  state.list.append(path, sizeOf(findData), findData.ftLastWriteTime, offset);
  if (batchFull(state)) {
    writeBatch(state);
    flush(state);
  }
}

void FileCollector::prepare(std::string& rows, const char* path, const WIN32_FIND_DATAA& findData,
                            StampOffset offset) const {
  const std::size_t length = std::strlen(path);
  const std::size_t at = rows.size();
  rows.resize(at + rowBytesAtMost(length, state.rowPaths));
  char* const end =
      writeRow(rows.data() + at, path, length, sizeOf(findData),
               localCalendarTime(state.offsets, findData.ftLastWriteTime, offset), state.rowPaths);
  rows.resize(static_cast<std::size_t>(end - rows.data()));
}

void FileCollector::addPrepared(const std::string& rows, int count) {
  // What the list holds was found first.
  if (state.list.size() != 0) {
    writeBatch(state);
  }
  writeRows(state.output, rows.data(), rows.size());
  state.unflushed += static_cast<std::size_t>(count);
  // The first row at once, then a batch's worth at a time.
  if (state.batchEntries == 1 || state.unflushed >= FileList::kEntriesPerBlock) {
    flush(state);
  }
}

void FileCollector::cannotRead(const char* path, DWORD error) {
  ++state.unreadable;
  if (state.unreadable > kUnreadableNamed) {
    return;
  }
  // The rows found before it come first, on a terminal too.
  if (state.list.size() != 0) {
    writeBatch(state);
  }
  if (state.unflushed != 0) {
    flush(state);
  }
  // Through writeText, so that a console shows the path as it is.
  char reason[kReasonBytes];
  const char* text = readErrorReason(error, reason);
  writeText(state.messages, "dirpeek: cannot read '");
  if (state.messagePaths == PathText::kShown) {
    writeShownText(state.messages, path);
  } else {
    writeText(state.messages, path);
  }
  writeText(state.messages, "': ");
  writeText(state.messages, text);
  writeText(state.messages, "\n");
  std::fflush(state.messages);
}

void finishUnreadable(const FileCollector::State& state) {
  if (state.unreadable > kUnreadableNamed) {
    char line[64];
    std::snprintf(line, sizeof line, "dirpeek: %ld more could not be read\n",
                  state.unreadable - kUnreadableNamed);
    writeText(state.messages, line);
    std::fflush(state.messages);
  }
}
