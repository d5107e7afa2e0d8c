#include "test_support/recorder.h"

void FileCollector::add(const char* path, const WIN32_FIND_DATAA& findData) {
  state.files.push_back(RecordedFile{
      path, (static_cast<std::uint64_t>(findData.nFileSizeHigh) << 32) | findData.nFileSizeLow,
      findData.ftLastWriteTime});
}
