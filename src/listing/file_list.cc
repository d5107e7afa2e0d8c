#include "listing/file_list.h"

#include "search/file_collector.h"

void FileCollector::add(const char* path, const WIN32_FIND_DATAA& findData) {
  const long long size = static_cast<long long>(
      (static_cast<unsigned long long>(findData.nFileSizeHigh) << 32) | findData.nFileSizeLow);
  list.entries.push_back(FileEntry{path, size, findData.ftLastWriteTime});
}
