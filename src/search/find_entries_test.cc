// Windows' entries in the code page: exact, a short name for a name that the
// code page cannot hold, a '?' where there is none, and never a look-alike.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "search/code_page_names.h"
#include "search/platform_calls.h"

namespace {

struct NameCase {
  const wchar_t* name;
  const wchar_t* shortName;
  const char* given;  // in the code page; null when the entry is passed over
  bool lost;
};

void expectGiven(const NameCase& c) {
  WIN32_FIND_DATAW wide{};
  wide.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  wide.nFileSizeLow = 7;
  wide.ftLastWriteTime = FILETIME{1, 2};
  lstrcpynW(wide.cFileName, c.name, MAX_PATH);
  lstrcpynW(wide.cAlternateFileName, c.shortName, 14);
  WIN32_FIND_DATAA record;
  const bool taken = findDataInCodePage(wide, &record);
  ASSERT_EQ(taken, c.given != nullptr) << c.given;
  if (!taken) {
    return;
  }
  EXPECT_EQ(std::string(record.cFileName), c.given);
  EXPECT_EQ(nameLost(record), c.lost) << c.given;
  EXPECT_EQ(record.dwFileAttributes, DWORD{FILE_ATTRIBUTE_ARCHIVE});
  EXPECT_EQ(record.nFileSizeLow, 7u);
  EXPECT_EQ(record.ftLastWriteTime.dwHighDateTime, 2u);
}

}  // namespace

TEST(FindDataInCodePage, GivesTheNameExactlyOrItsShortNameOrSaysItIsLost) {
  const std::wstring longest(255, L'x');
  const std::string longestGiven(255, 'x');
  const wchar_t loneSurrogate[] = {0xD800, L'.', L't', L'x', L't', 0};
  if (GetACP() == 1252) {
    const NameCase cases[] = {
        {L"plain.txt", L"", "plain.txt", false},
        {L"caf\u00e9.txt", L"CAFE~1.TXT", "caf\xe9.txt", false},
        {longest.c_str(), L"XXXXXX~1", longestGiven.c_str(), false},
        // Not in 1252: the A calls would give "A.txt" and "e\xb4.txt", other names.
        {L"\u0100.txt", L"_~1.TXT", "_~1.TXT", false},
        {L"e\u0301.txt", L"E_~1.TXT", "E_~1.TXT", false},
        {L"\u0416.txt", L"", "?.txt", true},
        {L"emoji\U0001F600.txt", L"", "emoji??.txt", true},
        {loneSurrogate, L"", "?.txt", true},
    };
    for (const NameCase& c : cases) {
      expectGiven(c);
    }
  } else if (GetACP() == 950) {
    const NameCase cases[] = {
        {L"\u4E2D\u6587.txt", L"", "\xA4\xA4\xA4\xE5.txt", false},
        {L"caf\u00e9.txt", L"CAFE~1.TXT", "CAFE~1.TXT", false},
        {L"\uD55C.txt", L"", "?.txt", true},
    };
    for (const NameCase& c : cases) {
      expectGiven(c);
    }
  } else {
    GTEST_SKIP() << "code page " << GetACP();
  }
}

TEST(FindDataInCodePage, PassesOverANameLongerThanAPath) {
  if (GetACP() != 1252 && GetACP() != 950) {
    GTEST_SKIP() << "code page " << GetACP();
  }
  // 255 characters of two bytes each in Big5; in 1252 the short name stands
  // in for names it cannot hold.
  const std::wstring name(255, L'\u4E2D');
  const std::string shown(255, '?');
  const NameCase c = {name.c_str(), L"", GetACP() == 950 ? nullptr : shown.c_str(), true};
  expectGiven(c);
}

// The path that the calls are given: as it is, or the \\?\ form of its full
// path, with the names found joined with '\' and the final component as
// Windows reads it outside that namespace.
TEST(WindowsPath, IsThePathOrItsFullVerbatimForm) {
  wchar_t current[MAX_PATH];
  const DWORD currentLength = GetCurrentDirectoryW(MAX_PATH, current);
  ASSERT_GT(currentLength, 0u);
  std::wstring here = current;
  if (here.back() != L'\\') {
    here += L'\\';
  }
  struct PathCase {
    const char* path;
    std::size_t typedLength;
    bool verbatim;
    bool identity;
    std::wstring wide;
  };
  const PathCase cases[] = {
      {"logs/sub/*.txt ", 5, false, false, L"logs/sub/*.txt "},
      {"foo./*.txt ", 0, true, false, L"\\\\?\\" + here + L"foo.\\*.txt"},
      {"C:\\x\\a./b/* .", 5, true, false, L"\\\\?\\C:\\x\\a.\\b\\*."},
      {"C:/x/../y/a./*.*", 10, true, false, L"\\\\?\\C:\\y\\a.\\*.*"},
      {"C:\\x\\a. /x.txt.", 5, true, false, L"\\\\?\\C:\\x\\a. \\x.txt"},
      {"\\\\server\\share\\a./*.*", 15, true, false, L"\\\\?\\UNC\\server\\share\\a.\\*.*"},
      {"\\\\.\\C:\\x\\a./*.*", 9, true, false, L"\\\\?\\C:\\x\\a.\\*.*"},
      // In the namespace already: as typed, names joined with '\'.
      {"\\\\?\\C:\\x\\a.\\*.txt.", 9, true, false, L"\\\\?\\C:\\x\\a.\\*.txt."},
      // Identities: the directory part of a level, or a subdirectory's name
      // as it is.
      {"C:\\x\\a./.", 5, true, true, L"\\\\?\\C:\\x\\a.\\"},
      {"C:\\x\\a./self ", 5, true, true, L"\\\\?\\C:\\x\\a.\\self "},
      {"\\\\?\\C:\\x\\.", 9, false, true, L"\\\\?\\C:\\x\\"},
      {"C:\\x\\.", 5, false, true, L"C:\\x\\."},
  };
  for (const PathCase& c : cases) {
    wchar_t out[kWindowsPathSize];
    ASSERT_TRUE(windowsPath(c.path, c.typedLength, c.verbatim, c.identity, out, kWindowsPathSize))
        << c.path;
    EXPECT_EQ(std::wstring(out), c.wide) << c.path;
  }
  // A form that does not fit is no path at all: the path as it is would name
  // another directory.
  wchar_t small[12];
  SetLastError(0);
  EXPECT_FALSE(windowsPath("C:\\x\\a./*.*", 5, true, false, small, 12));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILENAME_EXCED_RANGE});
}
