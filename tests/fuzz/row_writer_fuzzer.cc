// Rows from arbitrary paths, sizes and calendar fields: writeRow gives exactly
// the bytes of the row's printf formats, and stays within the room it asks for.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "listing/row_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto fileSize = input.ConsumeIntegral<long long>();
  SYSTEMTIME time{};
  for (WORD* field : {&time.wYear, &time.wMonth, &time.wDay, &time.wHour, &time.wMinute,
                      &time.wSecond, &time.wMilliseconds}) {
    *field = input.ConsumeIntegral<WORD>();
  }
  const std::string path = input.ConsumeRemainingBytesAsString().c_str();  // up to its first NUL

  std::vector<char> printed(path.size() + 200);
  int length =
      std::snprintf(printed.data(), printed.size(), kPathAndSizeFormat, path.c_str(), fileSize);
  length +=
      std::snprintf(printed.data() + length, printed.size() - static_cast<std::size_t>(length),
                    kTimeFormat, time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
                    time.wSecond, time.wMilliseconds);
  // Exactly the room it asks for, so that the sanitizer sees a byte more.
  std::vector<char> written(rowBytesAtMost(path.size(), PathText::kBytes));
  const char* const end =
      writeRow(written.data(), path.data(), path.size(), fileSize, time, PathText::kBytes);
  const auto writtenLength = static_cast<std::size_t>(end - written.data());

  const auto printedLength = static_cast<std::size_t>(length);
  for (std::size_t i = 0; i < printedLength || i < writtenLength; ++i) {
    if (i >= printedLength || i >= writtenLength || written[i] != printed[i]) {
      std::fprintf(stderr, "byte %zu of the row differs: printf gives\n%.*s\nwriteRow\n%.*s\n", i,
                   length, printed.data(), static_cast<int>(writtenLength), written.data());
      std::abort();
    }
  }
  return 0;
}
