// Rows from arbitrary paths, sizes and calendar fields: writeRow gives exactly
// the bytes of the row's printf formats, and stays within the room it asks for.
// As a terminal shows them, in the C, a UTF-8 and a Big5 locale, the rows hold
// no control but their tab and line end, keep printf's size and time, stay
// within their room, and show the same again when shown once more.
#include <fuzzer/FuzzedDataProvider.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "listing/row_writer.h"
#include "listing/terminal_text.h"

namespace {

void fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "%s, for the path", what);
  for (const char c : path) {
    std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
  }
  std::fprintf(stderr, " in the locale %s\n", std::setlocale(LC_CTYPE, nullptr));
  std::abort();
}

void checkShown(const std::string& path, long long fileSize, const SYSTEMTIME& time,
                const std::string& printedTail) {
  std::vector<char> written(rowBytesAtMost(path.size(), PathText::kShown));
  const char* const end =
      writeRow(written.data(), path.data(), path.size(), fileSize, time, PathText::kShown);
  const std::string row(written.data(), static_cast<std::size_t>(end - written.data()));
  if (row.size() < printedTail.size() ||
      row.compare(row.size() - printedTail.size(), printedTail.size(), printedTail) != 0) {
    fail("the shown row does not end in printf's size and time", path);
  }
  std::vector<char> shown(path.size());
  const ShownText once = writeShown(shown.data(), path.data(), path.size());
  const std::string text(shown.data(), static_cast<std::size_t>(once.end - shown.data()));
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      fail("a control is shown", path);
    }
  }
  const std::size_t fill = once.columns < 32 ? 32 - once.columns : 0;
  if (row != text + std::string(fill, ' ') + printedTail) {
    fail("the shown row is not its shown path filled to 32 columns", path);
  }
  std::vector<char> again(text.size() + 1);
  const ShownText twice = writeShown(again.data(), text.data(), text.size());
  if (std::string(again.data(), static_cast<std::size_t>(twice.end - again.data())) != text ||
      twice.columns != once.columns) {
    fail("the shown path shows otherwise again", path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  static const char* const kLocales[] = {"C", "C.UTF-8", "zh_TW.BIG5"};
  const char* const locale = kLocales[input.ConsumeIntegralInRange<int>(0, 2)];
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

  // What follows the path and its fill.
  const std::size_t padded = path.size() < 32 ? 32 : path.size();
  if (std::setlocale(LC_CTYPE, locale) != nullptr) {
    checkShown(path, fileSize, time, std::string(printed.data() + padded, printed.data() + length));
  }
  return 0;
}
