// The POSIX find-file layer when the directory changes under it, and what it
// tells of links.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

class FindFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/dirpeek-find-XXXXXX";
    root = mkdtemp(name);
    for (int i = 0; i < 50; ++i) {
      std::ofstream(root + "/f" + std::to_string(i)) << i;
    }
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  std::string root;
};

TEST_F(FindFileTest, PassesOverEntriesThatVanishAfterTheDirectoryWasRead) {
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstFileA((root + "/f*").c_str(), &data);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  const std::string kept = data.cFileName;
  // The directory's entries have been read in one go; now all but the first
  // found are removed before they are examined.
  for (int i = 0; i < 50; ++i) {
    const std::string name = std::string("f").append(std::to_string(i));
    if (name != kept) {
      std::filesystem::remove(root + "/" + name);
    }
  }
  std::set<std::string> yielded;
  while (FindNextFileA(handle, &data) != 0) {
    yielded.insert(data.cFileName);
  }
  EXPECT_EQ(FindClose(handle), 1);
  EXPECT_TRUE(yielded.empty()) << *yielded.begin() << " was yielded after it was removed";
}

TEST_F(FindFileTest, EndsWhenTheDirectoryItselfIsRemoved) {
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstFileA((root + "/*").c_str(), &data);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  std::filesystem::remove_all(root);
  int more = 0;
  while (FindNextFileA(handle, &data) != 0) {
    const std::string name = data.cFileName;
    EXPECT_TRUE(name == "." || name == "..") << name << " was yielded after it was removed";
    ++more;
  }
  EXPECT_LE(more, 2);
  EXPECT_EQ(FindClose(handle), 1);
  EXPECT_EQ(FindFirstFileA((root + "/*").c_str(), &data), INVALID_HANDLE_VALUE);
}

TEST_F(FindFileTest, DescribesALinkAsAReparsePointByItsTargetAndADanglingOneByItself) {
  ASSERT_EQ(mkdir((root + "/dir").c_str(), 0755), 0);
  ASSERT_EQ(symlink("dir", (root + "/to-dir").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (root + "/dangling").c_str()), 0);
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstFileA((root + "/to-dir").c_str(), &data);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  FindClose(handle);
  handle = FindFirstFileA((root + "/DANGLING").c_str(), &data);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "dangling");
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(data.nFileSizeLow, 7u);  // the link's own size: the length of "nowhere"
  FindClose(handle);
}

// A file handle tells a directory's identity, the same through a link to it;
// a dangling link has none.
TEST_F(FindFileTest, GivesADirectoryTheSameIdentityThroughALink) {
  ASSERT_EQ(mkdir((root + "/dir").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/other").c_str(), 0755), 0);
  ASSERT_EQ(symlink("../dir", (root + "/other/up").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (root + "/dangling").c_str()), 0);
  auto identity = [](const std::string& path) {
    const HANDLE file =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    BY_HANDLE_FILE_INFORMATION information{};
    EXPECT_NE(GetFileInformationByHandle(file, &information), 0);
    EXPECT_NE(CloseHandle(file), 0);
    return std::to_string(information.dwVolumeSerialNumber) + ":" +
           std::to_string(information.nFileIndexHigh) + ":" +
           std::to_string(information.nFileIndexLow);
  };
  const std::string drive = "C:" + root;  // Windows path text: a drive, and '\' or '/'
  std::string backslashed = drive + "/other/up/.";
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  EXPECT_EQ(identity(backslashed), identity(root + "/dir"));
  EXPECT_NE(identity(root + "/other"), identity(root + "/dir"));
  EXPECT_EQ(CreateFileA((root + "/dangling").c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS, nullptr),
            INVALID_HANDLE_VALUE);
}

// The names one search yields, as the search asks for them.
std::vector<std::string> names(const std::string& searchPath, bool directoriesOnly = false) {
  WIN32_FIND_DATAA data;
  std::vector<std::string> found;
  HANDLE handle = FindFirstFileExA(
      searchPath.c_str(), FindExInfoBasic, &data,
      directoriesOnly ? FindExSearchLimitToDirectories : FindExSearchNameMatch, nullptr, 0);
  if (handle == INVALID_HANDLE_VALUE) {
    return found;
  }
  do {
    found.push_back(data.cFileName);
  } while (FindNextFileA(handle, &data) != 0);
  FindClose(handle);
  return found;
}

// The searches of a recursive walk, in its order, while the tree changes
// under it: what was read ahead goes, and what was not foreseen is read.
TEST_F(FindFileTest, AnswersAWalkWhoseTreeChangesUnderIt) {
  for (const char* directory : {"/r", "/r/a", "/r/b", "/r/c"}) {
    ASSERT_EQ(mkdir((root + directory).c_str(), 0755), 0);
  }
  std::ofstream(root + "/r/a/1.txt") << 1;
  std::ofstream(root + "/r/b/2.txt") << 2;
  std::ofstream(root + "/r/c/3.txt") << 3;
  const std::string r = root + "/r/";
  EXPECT_TRUE(names(r + "**.txt").empty());
  // Made between the search for the files and the one for the directories.
  ASSERT_EQ(mkdir((root + "/r/late").c_str(), 0755), 0);
  std::ofstream(root + "/r/late/4.txt") << 4;
  WIN32_FIND_DATAA data;
  HANDLE descent = FindFirstFileExA((r + "*.*").c_str(), FindExInfoBasic, &data,
                                    FindExSearchLimitToDirectories, nullptr, 0);
  ASSERT_NE(descent, INVALID_HANDLE_VALUE);
  std::set<std::string> subdirectories;
  do {
    subdirectories.insert(data.cFileName);
  } while (FindNextFileA(descent, &data) != 0);
  // The directory was read once, before "late" was made.
  EXPECT_EQ(subdirectories, (std::set<std::string>{".", "..", "a", "b", "c"}));
  // Gone since r was read, before the walk below it is foreseen: it yields
  // nothing, and the walk goes on.
  std::filesystem::remove_all(root + "/r/b");
  EXPECT_EQ(names(r + "a/*.txt"), std::vector<std::string>{"1.txt"});
  EXPECT_TRUE(names(r + "b/*.txt").empty());
  // Not foreseen: read as it is asked for.
  EXPECT_EQ(names(r + "late/*.txt"), std::vector<std::string>{"4.txt"});
  EXPECT_EQ(names(r + "c/*.txt"), std::vector<std::string>{"3.txt"});
  EXPECT_EQ(FindClose(descent), 1);
}

}  // namespace
