// The collector that the search's tests, its fuzzer and the simulated share
// give the search, in place of the listing's: it records every report.
#ifndef DIRPEEK_TESTS_TEST_SUPPORT_RECORDER_H_
#define DIRPEEK_TESTS_TEST_SUPPORT_RECORDER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "search/collector_calls.h"

struct RecordedFile {
  std::string path;
  std::uint64_t size;
  FILETIME lastWriteTime;
  StampOffset offset = StampOffset::kOwn;
  bool operator==(const RecordedFile& other) const {
    return path == other.path && size == other.size && offset == other.offset &&
           lastWriteTime.dwLowDateTime == other.lastWriteTime.dwLowDateTime &&
           lastWriteTime.dwHighDateTime == other.lastWriteTime.dwHighDateTime;
  }
};

// A directory that could not be read: its path, the error, and how many
// files had been reported before it.
struct RecordedFailure {
  std::string path;
  DWORD error;
  std::size_t afterFiles;
  bool operator==(const RecordedFailure& other) const = default;
};

struct FileCollector::State {
  std::vector<RecordedFile> files;
  std::vector<RecordedFailure> failures;
};

#endif  // DIRPEEK_TESTS_TEST_SUPPORT_RECORDER_H_
