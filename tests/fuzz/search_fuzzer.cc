// FileSearch::start over an in-memory tree that the input chooses: names,
// attributes, nesting, links (back to ancestors too), the pattern and the
// flags. Checks that the walk ends with every handle closed, that no directory
// is entered while the walk is inside it, that each reported path fits the
// buffer and is the pattern's directory part followed by the reported entry's
// whole name, and that the count is the number of reports: all on one CPU,
// with no worker. Then the same walk with workers reading ahead, whose
// searches may fail as the input says, while the walk's own fail for a lack
// of descriptors, or once for memory, must report the same files in the same
// order.
#include <fuzzer/FuzzedDataProvider.h>
#include <strings.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "platform/fake/fake_platform.h"
#include "platform/posix/search_path.h"
#include "search/file_search.h"
#include "search/path_text.h"
#include "search/walk_rules.h"
#include "test_support/recorder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool haveBig5 = std::setlocale(LC_CTYPE, "zh_TW.BIG5") != nullptr;
  FuzzedDataProvider input(data, size);
  std::setlocale(LC_CTYPE, input.ConsumeBool() && haveBig5 ? "zh_TW.BIG5" : "C");

  FakeFileSystem& fs = fakeFileSystem();
  fs = FakeFileSystem{};
  // A tree of links can fan out without end; the fake stops answering after
  // this many searches, as an unreadable directory would.
  fs.findFirstLimit = 2000;
  const int directories = input.ConsumeIntegralInRange(1, 6);
  fs.directories.resize(static_cast<std::size_t>(directories));
  std::uint32_t numbered = 0;  // the low half of each entry's size is its number
  // As on a real file system, the plain subdirectories form a tree: each
  // directory is the plain subdirectory of at most one other, of a lower
  // number. Every other entry that leads to a directory is a link.
  std::vector<bool> hasParent(static_cast<std::size_t>(directories), false);
  for (int d = 0; d < directories; ++d) {
    auto& directory = fs.directories[static_cast<std::size_t>(d)];
    const int count = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
      FakeEntry entry;
      entry.name = input.ConsumeRandomLengthString(80).c_str();
      entry.attributes = input.ConsumeIntegral<std::uint16_t>() & 0x437;
      const int target = input.ConsumeIntegralInRange(-1, directories - 1);
      entry.size = static_cast<std::uint64_t>(input.ConsumeIntegral<std::uint32_t>()) << 32;
      entry.lastWriteTime = input.ConsumeIntegral<std::uint64_t>();
      // A name is one path component, and unique in its directory.
      bool taken = entry.name.empty() || finalComponent(entry.name.c_str()) != entry.name.c_str();
      for (const FakeEntry& other : directory) {
        taken = taken || strcasecmp(other.name.c_str(), entry.name.c_str()) == 0;
      }
      if (taken) {
        continue;
      }
      if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && target >= 0) {
        entry.directory = target;
        const auto t = static_cast<std::size_t>(target);
        if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && target > d && !hasParent[t]) {
          hasParent[t] = true;
        } else {
          entry.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        }
      }
      entry.size |= numbered++;
      directory.push_back(entry);
    }
  }
  std::vector<const FakeEntry*> entries;  // by number
  for (auto& directory : fs.directories) {
    for (const FakeEntry& entry : directory) {
      entries.push_back(&entry);
    }
  }
  const int flags = input.ConsumeIntegral<int>();
  const int cpus = input.ConsumeIntegralInRange(2, 5);
  // Failures that a worker may meet and the walk not: a directory that
  // cannot be opened for what its path names is so for every thread.
  const DWORD workerErrors[] = {0, ERROR_TOO_MANY_OPEN_FILES, ERROR_NETNAME_DELETED,
                                ERROR_NOT_ENOUGH_MEMORY};
  const DWORD workerError = workerErrors[input.ConsumeIntegralInRange(0, 3)];
  const long walkLackOfResources = input.ConsumeIntegralInRange(0, 3);
  // Short of memory once, the walk lets its workers go and goes on alone, as
  // on one CPU: a second time it would end, and a lack of descriptors after
  // that would cost what it costs on one CPU. So one or the other.
  const long walkOutOfMemory = walkLackOfResources == 0 ? input.ConsumeIntegralInRange(0, 1) : 0;
  const std::string argument = input.ConsumeRemainingBytesAsString().c_str();

  FileCollector::State list;
  FileCollector collector{list};
  FileSearch search;
  const int count = search.start(argument.c_str(), flags, collector);
  const bool limited = fs.findFirstCalls > fs.findFirstLimit;

  check(count >= 0 && static_cast<std::size_t>(count) == list.files.size());
  check(fs.openHandles == 0);
  check(fs.openFiles == 0);
  // No directory is entered while it is being walked already.
  check(fs.memoShared == 0);
  // On one CPU a level's searches are done with before its subdirectories
  // are walked: one handle is open at a time, however deep the tree.
  check(fs.mostOpenHandles <= 1);

  char cut[MAX_PATH];
  copyBounded(cut, sizeof cut, argument.c_str());
  const std::string directoryPart(cut, fileNamePart(cut));
  for (const RecordedFile& reported : list.files) {
    const std::string& path = reported.path;
    check(path.size() <= MAX_PATH - 1);
    const FakeEntry& entry = *entries[static_cast<std::size_t>(reported.size & 0xFFFFFFFF)];
    check((entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) == 0);
    check(path.compare(0, directoryPart.size(), directoryPart) == 0);
    check(path.size() >= directoryPart.size() + entry.name.size());
    check(path.compare(path.size() - entry.name.size(), entry.name.size(), entry.name) == 0);
    check(reported.size == entry.size);
    check(reported.lastWriteTime.dwLowDateTime == static_cast<DWORD>(entry.lastWriteTime) &&
          reported.lastWriteTime.dwHighDateTime == static_cast<DWORD>(entry.lastWriteTime >> 32));
  }

  // A walk that ran into the limit is not compared: read ahead, its searches
  // meet the limit elsewhere.
  if (limited) {
    return 0;
  }
  fs.findFirstLimit = 0;
  fs.cpus = cpus;
  fs.workerError = workerError;
  // The walk's own searches fail for a lack of resources only where workers
  // read ahead: a recursive search with room to descend.
  const bool readsAhead = ((flags & 1) != 0 || std::strstr(fileNamePart(cut), "**") != nullptr) &&
                          levelDescends(roomOf(std::strlen(cut)));
  fs.walkLackOfResources = readsAhead ? walkLackOfResources : 0;
  fs.walkOutOfMemory = readsAhead ? walkOutOfMemory : 0;
  fs.walkThread = std::this_thread::get_id();
  FileCollector::State ahead;
  FileCollector aheadCollector{ahead};
  FileSearch aheadSearch;
  check(aheadSearch.start(argument.c_str(), flags, aheadCollector) == count);
  check(ahead.files == list.files);
  check(fs.openHandles == 0);
  check(fs.openFiles == 0);
  return 0;
}
