#include "listing/file_list.h"

#include <cstring>
#include <memory>
#include <utility>

void FileList::reserve(std::size_t entries) {
  while (entryBlocks.size() * kEntriesPerBlock < entries) {
    // Owned before it is stored, so that it is not lost when storing throws.
    auto block = std::make_unique<FileEntry[]>(kEntriesPerBlock);
    entryBlocks.push_back(std::move(block));
  }
  if (textBlocks.empty()) {
    addTextBlock(kTextBlockSize);
  }
}

void FileList::addTextBlock(std::size_t size) {
  auto block = std::make_unique_for_overwrite<char[]>(size);
  textBlocks.push_back(std::move(block));
  text = textBlocks.back().get();
  textLeft = size;
  lastTextBlockSize = size;
}

void FileList::append(const char* path, long long size, const FILETIME& lastWriteTime,
                      StampOffset offset) {
  const std::size_t length = std::strlen(path) + 1;
  if (length > textLeft) {
    addTextBlock(length > kTextBlockSize ? length : kTextBlockSize);
  }
  reserve(count + 1);
  std::memcpy(text, path, length);
  FileEntry& entry = entryBlocks[count / kEntriesPerBlock][count % kEntriesPerBlock];
  entry = FileEntry{text, size, lastWriteTime, offset};
  text += length;
  textLeft -= length;
  ++count;
}

void FileList::clear() {
  count = 0;
  if (textBlocks.empty()) {
    return;
  }
  // The last block is kept for the next batch: memory given back to the system
  // and taken again at every batch would make every thread of the walk flush
  // its address translations each time.
  std::unique_ptr<char[]> last = std::move(textBlocks.back());
  textBlocks.clear();
  textBlocks.push_back(std::move(last));
  text = textBlocks.back().get();
  textLeft = lastTextBlockSize;
}
