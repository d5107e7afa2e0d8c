// The files that one pattern's search reported, in the order it met them.
#ifndef DIRPEEK_LISTING_FILE_LIST_H_
#define DIRPEEK_LISTING_FILE_LIST_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/win32.h"
#include "search/collector_calls.h"

struct FileEntry {
  const char* path;  // the list's own copy of the path text
  long long size;
  FILETIME lastWriteTime;  // UTC, as the platform gave it
  StampOffset offset = StampOffset::kOwn;  // the offset it takes in local time
};

// Entries are kept in blocks of a fixed count and their path text in blocks of
// bytes, so that growing never moves what is there, and a file costs its
// entry and its text with nothing on top but the end of the last blocks.
struct FileList {
  static constexpr std::size_t kEntriesPerBlock = 4096;
  static constexpr std::size_t kTextBlockSize = 64 * 1024;

  std::vector<std::unique_ptr<FileEntry[]>> entryBlocks;
  std::vector<std::unique_ptr<char[]>> textBlocks;
  std::size_t count = 0;
  char* text = nullptr;  // the free end of the last text block
  std::size_t textLeft = 0;
  std::size_t lastTextBlockSize = 0;

  // Makes room for at least `entries` entries, and for text, before the list
  // must grow: a listing that reserves its batch before the search begins
  // needs no more memory while the search runs.
  void reserve(std::size_t entries);
  // Starts a text block of `size` bytes, which takes the text from now on.
  void addTextBlock(std::size_t size);
  // Appends an entry with a copy of `path`.
  void append(const char* path, long long size, const FILETIME& lastWriteTime,
              StampOffset offset = StampOffset::kOwn);
  // Drops every entry and all text; the entry blocks and the last text block
  // stay for the next batch.
  void clear();

  std::size_t size() const { return count; }
  const FileEntry& operator[](std::size_t i) const {
    return entryBlocks[i / kEntriesPerBlock][i % kEntriesPerBlock];
  }
};

#endif  // DIRPEEK_LISTING_FILE_LIST_H_
