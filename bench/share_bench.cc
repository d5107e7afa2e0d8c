// The walk over a simulated share across a network: the in-memory platform
// with every search taking a millisecond, on 2,000 directories of 20
// files. Prints the wall time of the walk on one CPU and read ahead on as
// many CPUs as there are, which keeps as many searches in flight as pay, and
// the ratio.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/fake/fake_platform.h"
#include "search/file_search.h"
#include "test_support/recorder.h"

namespace {

double walk(int cpus, std::size_t* rows) {
  fakeFileSystem().cpus = cpus;
  FileCollector::State recorded;
  FileCollector collector{recorded};
  FileSearch search;
  const auto start = std::chrono::steady_clock::now();
  search.start("share\\**", 0, collector);
  *rows = recorded.files.size();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  FakeFileSystem& fs = fakeFileSystem();
  fs.directories.resize(2);
  fs.directories[0] = {FakeEntry{"share", FILE_ATTRIBUTE_DIRECTORY, 0, 0, 1}};
  for (int top = 0; top < 40; ++top) {
    const int topIndex = static_cast<int>(fs.directories.size());
    fs.directories[1].push_back(
        FakeEntry{"top" + std::to_string(top), FILE_ATTRIBUTE_DIRECTORY, 0, 0, topIndex});
    fs.directories.emplace_back();
    for (int sub = 0; sub < 49; ++sub) {
      const int subIndex = static_cast<int>(fs.directories.size());
      fs.directories[static_cast<std::size_t>(topIndex)].push_back(
          FakeEntry{"sub" + std::to_string(sub), FILE_ATTRIBUTE_DIRECTORY, 0, 0, subIndex});
      std::vector<FakeEntry> files;
      for (int i = 0; i < 20; ++i) {
        files.push_back(FakeEntry{"file" + std::to_string(i) + ".dat", 0,
                                  static_cast<std::uint64_t>(i), 0, -1});
      }
      fs.directories.push_back(files);
    }
  }
  fs.callDelay = std::chrono::milliseconds(1);
  const int cpus = static_cast<int>(std::thread::hardware_concurrency());
  std::size_t sequentialRows = 0;
  std::size_t aheadRows = 0;
  const double sequential = walk(1, &sequentialRows);
  fs.mostInFlight = 0;
  const double ahead = walk(cpus < 2 ? 2 : cpus, &aheadRows);
  std::printf("\nsimulated share, 1 ms a search, %zu directories, '**': %zu rows\n\n",
              fs.directories.size() - 1, sequentialRows);
  std::printf("| walk | wall |\n|---|---:|\n");
  std::printf("| one CPU | %.0f ms |\n| read ahead, %d CPUs | %.0f ms |\n", sequential * 1000,
              cpus < 2 ? 2 : cpus, ahead * 1000);
  std::printf("| ratio | %.2f |\n", ahead / sequential);
  std::printf("\nat most %d searches in flight at once\n", fs.mostInFlight);
  return sequentialRows == aheadRows ? 0 : 1;
}
