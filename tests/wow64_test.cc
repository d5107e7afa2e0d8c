// dirpeek.exe, a 32-bit program, on 64-bit Windows: under Wine's 64-bit
// prefix, which redirects a 32-bit program's paths into System32 to SysWOW64
// as Windows does, System32 and SysWOW64 are each listed as they are on the
// disk, as the prefix's drive on the Unix side holds them.
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/fixture.h"

namespace {

// The Unix path of a Windows path of the 64-bit prefix, as its winepath
// gives it.
std::string unixPath(const std::string& windowsPath) {
  Tree tree;
  const Result r = runOnWow64({"winepath", "-u", windowsPath}, tree.root);
  std::string path = r.out;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
    path.pop_back();
  }
  return path;
}

// The row of the file at `unix` (in UTC, which the runs' TZ is), shown as
// `shown`.
std::string rowOfFile(const std::string& shown, const std::string& unix) {
  struct stat status {};
  if (stat(unix.c_str(), &status) != 0) {
    ADD_FAILURE() << "no " << unix;
    return "";
  }
  struct tm utc {};
  gmtime_r(&status.st_mtim.tv_sec, &utc);
  char time[64];
  std::snprintf(time, sizeof time, "%4d-%02d-%02d %2d:%02d:%02d.%03d", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(status.st_mtim.tv_nsec / 1000000));
  return row(shown, status.st_size, time);
}

bool endsWithNoCase(const std::string& name, const std::string& end) {
  return name.size() >= end.size() &&
         strcasecmp(name.c_str() + name.size() - end.size(), end.c_str()) == 0;
}

// The rows of the visible files of `directory` (Unix) whose names end in
// `end`, regardless of case, shown under `shown`; with `walk`, those of its
// visible subdirectories too, joined with '/'.
std::string rowsOnDisk(const std::string& shown, const std::string& directory,
                       const std::string& end, bool walk) {
  std::string rows;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') {
      continue;
    }
    if (entry.is_directory()) {
      if (walk) {
        rows += rowsOnDisk(shown + name + "/", entry.path().string(), end, walk);
      }
    } else if (endsWithNoCase(name, end)) {
      rows += rowOfFile(shown + name, entry.path().string());
    }
  }
  return rows;
}

struct OnWow64 {
  Tree tree;
  std::string windows;  // C:\windows on the Unix side
};

bool skipped(OnWow64* on) {
  if (!target().windows) {
    return true;
  }
  on->windows = unixPath("C:\\windows");
  return false;
}

}  // namespace

TEST(Wow64, ListsAFileOfSystem32AsItIsOnTheDisk) {
  OnWow64 on;
  if (skipped(&on)) {
    GTEST_SKIP() << "a test of dirpeek.exe under Wine";
  }
  ASSERT_FALSE(on.windows.empty()) << "no 64-bit prefix";
  const std::string system32 = on.windows + "/system32/kernel32.dll";
  const std::string syswow64 = on.windows + "/syswow64/kernel32.dll";
  ASSERT_NE(std::filesystem::file_size(system32), std::filesystem::file_size(syswow64))
      << "the two kernel32.dll tell nothing apart";
  const struct {
    const char* pattern;
    std::string rows;
  } cases[] = {
      {"C:\\windows\\system32\\kernel32.dll",
       rowOfFile("C:\\windows\\system32\\kernel32.dll", system32)},
      {"C:\\WINDOWS\\System32\\KERNEL32.DLL",
       rowOfFile("C:\\WINDOWS\\System32\\kernel32.dll", system32)},
      {"C:\\windows\\syswow64\\kernel32.dll",
       rowOfFile("C:\\windows\\syswow64\\kernel32.dll", syswow64)},
      {"C:/windows/system32/kernel32.d?l", rowOfFile("C:/windows/system32/kernel32.dll", system32)},
      // Sysnative, the 64-bit System32 as a 32-bit program reaches it with
      // redirection on, keeps listing it.
      {"C:\\windows\\Sysnative\\kernel32.dll",
       rowOfFile("C:\\windows\\Sysnative\\kernel32.dll", system32)},
  };
  for (const auto& c : cases) {
    const Result r = runDirpeekOnWow64({c.pattern}, on.tree.root);
    EXPECT_EQ(r.out, c.rows) << c.pattern;
    EXPECT_EQ(r.err, "") << c.pattern;
    EXPECT_EQ(r.status, 0) << c.pattern;
  }
}

TEST(Wow64, ListsTheFilesThatSystem32AndSysWow64EachHold) {
  OnWow64 on;
  if (skipped(&on)) {
    GTEST_SKIP() << "a test of dirpeek.exe under Wine";
  }
  ASSERT_FALSE(on.windows.empty()) << "no 64-bit prefix";
  for (const std::string folder : {"system32", "syswow64"}) {
    const std::string typed = "C:\\windows\\" + folder + "\\";
    const std::string expected = rowsOnDisk(typed, on.windows + "/" + folder, ".dll", false);
    ASSERT_NE(expected, "");
    const Result r = runDirpeekOnWow64({typed + "*.dll"}, on.tree.root);
    EXPECT_EQ(sortedLines(r.out), sortedLines(expected)) << folder;
    EXPECT_EQ(lines(r.out).size(), lines(expected).size()) << folder;
    EXPECT_EQ(r.err, "") << folder;
    EXPECT_EQ(r.status, 0) << folder;
  }
}

TEST(Wow64, AWalkOfTheWindowsFolderMeetsEachFileOnce) {
  OnWow64 on;
  if (skipped(&on)) {
    GTEST_SKIP() << "a test of dirpeek.exe under Wine";
  }
  ASSERT_FALSE(on.windows.empty()) << "no 64-bit prefix";
  const std::string expected = rowsOnDisk("C:\\windows\\", on.windows, "kernel32.dll", true);
  ASSERT_GE(lines(expected).size(), 2u) << "System32's and SysWOW64's";
  const Result r = runDirpeekOnWow64({"C:\\windows\\**kernel32.dll"}, on.tree.root);
  EXPECT_EQ(sortedLines(r.out), sortedLines(expected));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}
