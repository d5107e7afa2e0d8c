// Microbenchmarks: the wildcard matcher on typical names, and one row.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "listing/report.h"
#include "platform/posix/wildcard.h"

namespace {

void matchSuffix(benchmark::State& state) {
  const char* names[] = {"file0001.txt", "file0002.log", "README", "archive.tar.gz", "a.TXT"};
  for (auto _ : state) {
    for (const char* name : names) {
      benchmark::DoNotOptimize(matchesComponent("*.txt", name));
    }
  }
  state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(matchSuffix);

void matchBacktracking(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(matchesComponent("*a*b*c*d.*", "aaaaaaaaaabbbbbbbbbbccccccccccdddd"));
  }
}
BENCHMARK(matchBacktracking);

void printOneRow(benchmark::State& state) {
  std::FILE* sink = std::fopen("/dev/null", "w");
  const FileEntry entry{"top05/sub2/file0456.txt", 49919, FILETIME{0x2b9e5c00, 0x01db55f2}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(printEntry(sink, entry));
  }
  std::fclose(sink);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(printOneRow);

}  // namespace
