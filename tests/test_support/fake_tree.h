// Entries of the in-memory file system, and a search run over it.
#ifndef DIRPEEK_TESTS_TEST_SUPPORT_FAKE_TREE_H_
#define DIRPEEK_TESTS_TEST_SUPPORT_FAKE_TREE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "search/file_search.h"
#include "test_support/recorder.h"

constexpr DWORD kDirectory = FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD kHidden = FILE_ATTRIBUTE_HIDDEN;
constexpr DWORD kLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

inline FakeEntry file(const std::string& name, std::uint64_t size = 0, DWORD attributes = 0) {
  return FakeEntry{name, attributes, size, 0, -1};
}
inline FakeEntry directory(const std::string& name, int index, DWORD attributes = kDirectory) {
  return FakeEntry{name, attributes, 0, 0, index};
}

// The paths that a search reported to `recorded`, in order.
inline std::vector<std::string> recordedPaths(const FileCollector::State& recorded) {
  std::vector<std::string> paths;
  for (const RecordedFile& file : recorded.files) {
    paths.push_back(file.path);
  }
  return paths;
}

// Runs a search over the fake file system; returns the reported paths, and
// the count that the search returned in `count`.
inline std::vector<std::string> searchFake(const char* pattern, int flags = 0,
                                           int* count = nullptr) {
  FileCollector::State recorded;
  FileCollector collector{recorded};
  FileSearch fileSearch;
  const int reported = fileSearch.start(pattern, flags, collector);
  if (count != nullptr) {
    *count = reported;
  }
  return recordedPaths(recorded);
}

// A test of the search over the fake file system: each begins with an empty
// one, whose walk is the test's thread, and ends with every handle closed.
class FakeWalkTest : public testing::Test {
 protected:
  void SetUp() override {
    fakeFileSystem() = FakeFileSystem{};
    fakeFileSystem().walkThread = std::this_thread::get_id();
  }
  void TearDown() override {
    EXPECT_EQ(fakeFileSystem().openHandles, 0) << "a find handle left open";
    EXPECT_EQ(fakeFileSystem().openFiles, 0) << "a file handle left open";
  }
};

#endif  // DIRPEEK_TESTS_TEST_SUPPORT_FAKE_TREE_H_
