// The read-ahead's failures reach the search: memory that runs out on a
// worker thread is reported where the search asked, and the layer recovers.
#include <sched.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "listing/file_list.h"
#include "search/file_collector.h"
#include "search/file_search.h"
#include "test_support/failing_allocation.h"

namespace {
std::thread::id testThread;

// Allocation fails on every thread but the one the test runs on.
bool onAWorker() {
  return std::this_thread::get_id() != testThread;
}

TEST(ReadAhead, MemoryThatRunsOutOnAWorkerIsReportedToTheSearch) {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2) {
    GTEST_SKIP() << "one CPU: there are no workers";
  }
  char name[] = "/tmp/dirpeek-read-ahead-XXXXXX";
  const std::string root = mkdtemp(name);
  for (int i = 0; i < 200; ++i) {
    const std::string directory = root + "/r/d" + std::to_string(i);
    std::filesystem::create_directories(directory + "/sub");
    std::ofstream(directory + "/f") << i;
    std::ofstream(directory + "/sub/g") << i;
  }
  const std::string pattern = root + "/r/**";
  testThread = std::this_thread::get_id();

  allocationFails = onAWorker;
  {
    FileList list;
    FileCollector collector{list};
    FileSearch search;
    EXPECT_THROW(search.start(pattern.c_str(), 0, collector), std::bad_alloc);
  }
  allocationFails = nullptr;

  // What the failed walk left behind is dropped: the next one lists all.
  FileList list;
  FileCollector collector{list};
  FileSearch search;
  EXPECT_EQ(search.start(pattern.c_str(), 0, collector), 400);
  EXPECT_EQ(list.size(), 400u);
  std::filesystem::remove_all(root);
}

}  // namespace
