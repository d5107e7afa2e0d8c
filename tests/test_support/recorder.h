// The collector that the search's tests, its fuzzer and the simulated share
// give the search, in place of the listing's: it records every report.
#ifndef DIRPEEK_TESTS_TEST_SUPPORT_RECORDER_H_
#define DIRPEEK_TESTS_TEST_SUPPORT_RECORDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "search/file_collector.h"

struct RecordedFile {
  std::string path;
  std::uint64_t size;
  FILETIME lastWriteTime;
  bool operator==(const RecordedFile& other) const {
    return path == other.path && size == other.size &&
           lastWriteTime.dwLowDateTime == other.lastWriteTime.dwLowDateTime &&
           lastWriteTime.dwHighDateTime == other.lastWriteTime.dwHighDateTime;
  }
};

struct FileCollector::State {
  std::vector<RecordedFile> files;
};

#endif  // DIRPEEK_TESTS_TEST_SUPPORT_RECORDER_H_
