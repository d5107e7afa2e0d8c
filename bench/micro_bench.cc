// Microbenchmarks: the wildcard matcher on typical names, and one row: the
// row writer alone, snprintf with the row's formats for comparison, and a whole
// row with its local time through the collector to a stream.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "listing/listing_collector.h"
#include "listing/file_list.h"
#include "listing/local_time.h"
#include "listing/report.h"
#include "listing/row_writer.h"
#include "platform/posix/wildcard.h"

namespace {

// The final components the walk passes most, against typical names: each
// benchmark compiles its component once, as a search does, and matches all of
// these names once an iteration.
const char* const kNames[] = {"file0001.txt",   "file0002.log", "README",
                              "archive.tar.gz", "a.TXT",        "notes.txt.bak"};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];

void matchEach(benchmark::State& state, const char* component) {
  const CompiledComponent compiled = compileComponent(component);
  for (auto _ : state) {
    for (const char* name : kNames) {
      benchmark::DoNotOptimize(matchesName(compiled, name));
    }
  }
  state.SetItemsProcessed(state.iterations() * kNameCount);
}
BENCHMARK_CAPTURE(matchEach, star, "*");
BENCHMARK_CAPTURE(matchEach, starDotStar, "*.*");
BENCHMARK_CAPTURE(matchEach, suffix, "*.txt");
BENCHMARK_CAPTURE(matchEach, doubleStarSuffix, "**.txt");
BENCHMARK_CAPTURE(matchEach, questionMarks, "file????.t?t");
BENCHMARK_CAPTURE(matchEach, noDot, "*.");
BENCHMARK_CAPTURE(matchEach, starQuestionMarks, "*file????.t?z");
BENCHMARK_CAPTURE(matchEach, fourStars, "*a*b*c*d.*");

// Compiling a component, as each search does once.
void compileOne(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(compileComponent("*file????.t?z"));
  }
}
BENCHMARK(compileOne);

void matchBacktracking(benchmark::State& state) {
  const CompiledComponent compiled = compileComponent("*a*b*c*d.*");
  for (auto _ : state) {
    benchmark::DoNotOptimize(matchesName(compiled, "aaaaaaaaaabbbbbbbbbbccccccccccdddd"));
  }
}
BENCHMARK(matchBacktracking);

// The longest run of stars a search path can hold, against the longest name,
// where it fails only after every split of the name among the stars.
void matchLongStars(benchmark::State& state) {
  std::string component;
  while (component.size() < 258) {
    component += "*<";
  }
  component += 'b';
  const std::string name(255, 'a');
  const CompiledComponent compiled = compileComponent(component.c_str());
  for (auto _ : state) {
    benchmark::DoNotOptimize(matchesName(compiled, name.c_str()));
  }
}
BENCHMARK(matchLongStars);

constexpr char kPath[] = "top05/sub2/file0456.txt";
constexpr SYSTEMTIME kTime{2024, 12, 0, 21, 9, 5, 3, 250};

// A whole row as the listing writes it: the collector takes the file, converts
// its time through the kept offsets and writes the row to a stream, a batch at
// a time, as a file or a pipe gets it or as a terminal shows it.
void listOneRow(benchmark::State& state, PathText text) {
  std::FILE* sink = std::fopen("/dev/null", "w");
  FileList list;
  list.reserve(FileList::kEntriesPerBlock);
  const auto offsets = std::make_unique<LocalOffsets>();
  FileCollector::State collectorState{list, sink, *offsets};
  collectorState.rowPaths = text;
  FileCollector collector{collectorState};
  WIN32_FIND_DATAA data{};
  data.nFileSizeLow = 49919;
  data.ftLastWriteTime = FILETIME{0x2b9e5c00, 0x01db55f2};
  for (auto _ : state) {
    collector.add(kPath, data);
  }
  printList(sink, list, *offsets, text);
  std::fclose(sink);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(listOneRow, bytes, PathText::kBytes);
BENCHMARK_CAPTURE(listOneRow, shown, PathText::kShown);

// The row writer alone, with the path's bytes and as a terminal shows it: in
// ASCII, and in Japanese in a UTF-8 locale.
void writeOneRow(benchmark::State& state, PathText text, const char* path, const char* locale) {
  std::setlocale(LC_CTYPE, locale);
  char row[rowBytesAtMost(MAX_PATH, PathText::kShown)];
  for (auto _ : state) {
    benchmark::DoNotOptimize(writeRow(row, path, std::strlen(path), 49919, kTime, text));
    benchmark::ClobberMemory();
  }
  std::setlocale(LC_CTYPE, "C");
  state.SetItemsProcessed(state.iterations());
}
constexpr char kJapanese[] =
    "top05/\xe6\x97\xa5\xe6\x9c\xac/\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt";
BENCHMARK_CAPTURE(writeOneRow, bytes, PathText::kBytes, kPath, "C");
BENCHMARK_CAPTURE(writeOneRow, shownAscii, PathText::kShown, kPath, "C");
BENCHMARK_CAPTURE(writeOneRow, shownJapanese, PathText::kShown, kJapanese, "C.UTF-8");

void formatOneRow(benchmark::State& state) {
  char row[rowBytesAtMost(MAX_PATH, PathText::kBytes)];
  for (auto _ : state) {
    const int length = std::snprintf(row, sizeof row, kPathAndSizeFormat, kPath, 49919LL);
    benchmark::DoNotOptimize(std::snprintf(row + length, sizeof row - length, kTimeFormat,
                                           kTime.wYear, kTime.wMonth, kTime.wDay, kTime.wHour,
                                           kTime.wMinute, kTime.wSecond, kTime.wMilliseconds));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(formatOneRow);

}  // namespace
