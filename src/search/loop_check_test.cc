// The levels of the loop check: the directory part each writes, from its
// parent's and its name, and whether it lies below a link.
#include "search/loop_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string directoryOf(const WalkLevel& level) {
  char path[MAX_PATH];
  writeDirectory(level, path);
  return std::string(path, level.directoryLength);
}

TEST(WalkLevels, WriteTheirDirectoryPartFromTheTopsAsTypedAndTheirNames) {
  for (const std::string typed : {"", "C:\\top dir\\", "../up/"}) {
    SCOPED_TRACE(typed);
    WalkLevel top;
    makeTopLevel(top, typed.c_str(), typed.size());
    WalkLevel a;
    makeLevel(a, top, "a", false);
    WalkLevel link;
    makeLevel(link, a, "link to b", true);
    WalkLevel c;
    makeLevel(c, link, "c", false);
    EXPECT_EQ(directoryOf(top), typed);
    EXPECT_EQ(directoryOf(a), typed + "a/");
    EXPECT_EQ(directoryOf(c), typed + "a/link to b/c/");
    EXPECT_FALSE(a.belowLink);
    EXPECT_TRUE(link.belowLink);
    EXPECT_TRUE(c.belowLink) << "a level below a link lies below it too";
  }
}

}  // namespace
