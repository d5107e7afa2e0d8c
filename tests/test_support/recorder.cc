#include "test_support/recorder.h"

#include <cstring>

void FileCollector::add(const char* path, const WIN32_FIND_DATAA& findData, StampOffset offset) {
  state.files.push_back(RecordedFile{
      path, (static_cast<std::uint64_t>(findData.nFileSizeHigh) << 32) | findData.nFileSizeLow,
      findData.ftLastWriteTime, offset});
}

// Each file as its path and its NUL, its size, its time and its stamps'
// offset.
void FileCollector::prepare(std::string& rows, const char* path, const WIN32_FIND_DATAA& findData,
                            StampOffset offset) const {
  rows.append(path, std::strlen(path) + 1);
  const std::uint64_t size =
      (static_cast<std::uint64_t>(findData.nFileSizeHigh) << 32) | findData.nFileSizeLow;
  rows.append(reinterpret_cast<const char*>(&size), sizeof size);
  rows.append(reinterpret_cast<const char*>(&findData.ftLastWriteTime),
              sizeof findData.ftLastWriteTime);
  rows.append(reinterpret_cast<const char*>(&offset), sizeof offset);
}

void FileCollector::addPrepared(const std::string& rows, int count) {
  const char* at = rows.data();
  for (int i = 0; i < count; ++i) {
    RecordedFile file{at, 0, FILETIME{}};
    at += file.path.size() + 1;
    std::memcpy(&file.size, at, sizeof file.size);
    at += sizeof file.size;
    std::memcpy(&file.lastWriteTime, at, sizeof file.lastWriteTime);
    at += sizeof file.lastWriteTime;
    std::memcpy(&file.offset, at, sizeof file.offset);
    at += sizeof file.offset;
    state.files.push_back(file);
  }
}

void FileCollector::cannotRead(const char* path, DWORD error) {
  state.failures.push_back(RecordedFailure{path, error, state.files.size()});
}
