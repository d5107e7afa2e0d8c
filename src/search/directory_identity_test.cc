// What makes two directories one: the identity of each as the file system
// gives it, compared in the form that both have.
#include "search/directory_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

DirectoryIdentity indexOnly(DWORD volume, DWORD high, DWORD low) {
  return DirectoryIdentity{volume, high, low};
}

DirectoryIdentity withFileId(DWORD volume, DWORD high, DWORD low, unsigned long long idVolume,
                             unsigned char idLast) {
  DirectoryIdentity identity{volume, high, low};
  identity.hasFileId = true;
  identity.fileIdVolume = idVolume;
  identity.fileId[15] = idLast;
  return identity;
}

}  // namespace

TEST(DirectoryIdentities, AreComparedInTheFormBothHave) {
  const struct {
    DirectoryIdentity a;
    DirectoryIdentity b;
    bool same;
  } cases[] = {
      {indexOnly(1, 0, 7), indexOnly(1, 0, 7), true},
      {indexOnly(1, 0, 7), indexOnly(2, 0, 7), false},
      {indexOnly(1, 0, 7), indexOnly(1, 1, 7), false},
      {indexOnly(1, 0, 7), indexOnly(1, 0, 8), false},
      // ReFS: one 64-bit index, two 128-bit ids, two directories.
      {withFileId(1, 0, 7, 10, 1), withFileId(1, 0, 7, 10, 2), false},
      {withFileId(1, 0, 7, 10, 1), withFileId(1, 0, 7, 11, 1), false},
      {withFileId(1, 0, 7, 10, 1), withFileId(1, 0, 7, 10, 1), true},
      // Where one of them has no FILE_ID_INFO, the index tells.
      {withFileId(1, 0, 7, 10, 1), indexOnly(1, 0, 7), true},
      {indexOnly(1, 0, 7), withFileId(1, 0, 8, 10, 1), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.same);
    EXPECT_EQ(c.b == c.a, c.same);
  }
}

TEST(DirectoryIdentities, AreOneForOneDirectoryByAnyPathAndTwoForTwo) {
  namespace fs = std::filesystem;
  const fs::path top = fs::temp_directory_path() / "dirpeek-identity-test";
  fs::remove_all(top);
  fs::create_directories(top / "a" / "inner");
  fs::create_directories(top / "b");
  const auto identityOf = [](const fs::path& path) {
    DirectoryIdentity identity{};
    EXPECT_TRUE(readDirectoryIdentity(path.string().c_str(), 0, &identity)) << path;
    return identity;
  };
  const DirectoryIdentity a = identityOf(top / "a");
  EXPECT_TRUE(a == identityOf(top / "a" / "."));
  EXPECT_TRUE(a == identityOf(top / "a" / "inner" / ".."));
  EXPECT_FALSE(a == identityOf(top / "b"));
  EXPECT_FALSE(a == identityOf(top / "a" / "inner"));
#ifdef _WIN32
  // Windows 8 and later give FILE_ID_INFO, as Wine does.
  EXPECT_TRUE(a.hasFileId);
#else
  EXPECT_FALSE(a.hasFileId) << "the device and inode alone";
#endif
  fs::remove_all(top);
}
