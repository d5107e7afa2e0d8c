// FileSearch::start over an in-memory tree that the input chooses: names,
// attributes, nesting (loops included), the pattern and the flags. Checks that
// the walk ends with every handle closed, that each reported path fits the
// buffer and is the pattern's directory part followed by the reported entry's
// whole name, and that the count is the number of reports.
#include <fuzzer/FuzzedDataProvider.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "listing/file_list.h"
#include "listing/report.h"
#include "platform/fake/fake_platform.h"
#include "search/file_search.h"
#include "search/path_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool haveBig5 = std::setlocale(LC_CTYPE, "zh_TW.BIG5") != nullptr;
  static std::FILE* sink = std::fopen("/dev/null", "w");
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
  for (auto& directory : fs.directories) {
    const int count = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
      FakeEntry entry;
      entry.name = input.ConsumeRandomLengthString(80).c_str();
      entry.attributes = input.ConsumeIntegral<std::uint8_t>() & 0x37;
      const int link = input.ConsumeIntegralInRange(-1, directories - 1);
      entry.directory = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? link : -1;
      entry.size =
          (static_cast<std::uint64_t>(input.ConsumeIntegral<std::uint32_t>()) << 32) | numbered++;
      entry.lastWriteTime = input.ConsumeIntegral<std::uint64_t>();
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
  const std::string argument = input.ConsumeRemainingBytesAsString().c_str();

  FileList list;
  FileCollector collector{list};
  FileSearch search;
  const int count = search.start(argument.c_str(), flags, collector);

  check(count >= 0 && static_cast<std::size_t>(count) == list.size());
  check(fs.openHandles == 0);
  // Each level adds at least the "/" to the search path (names can be empty
  // here, though no platform yields one), and the buffer bounds the depth.
  check(fs.mostOpenHandles <= static_cast<int>(MAX_PATH));

  char cut[MAX_PATH];
  copyBounded(cut, sizeof cut, argument.c_str());
  const std::string directoryPart(cut, fileNamePart(cut));
  for (std::size_t i = 0; i < list.size(); ++i) {
    const FileEntry& reported = list[i];
    const std::string path = reported.path;
    check(path.size() <= MAX_PATH - 1);
    const FakeEntry& entry = *entries[static_cast<std::size_t>(reported.size & 0xFFFFFFFF)];
    check((entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) == 0);
    check(path.compare(0, directoryPart.size(), directoryPart) == 0);
    check(path.size() >= directoryPart.size() + entry.name.size());
    check(path.compare(path.size() - entry.name.size(), entry.name.size(), entry.name) == 0);
    check(printEntry(sink, reported));
  }
  return 0;
}
