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

}  // namespace
