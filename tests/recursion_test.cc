// '**' patterns end to end: the depth-first walk, what it skips and where the
// path buffer bounds it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "test_support/fixture.h"

namespace {

// The printed path of each row.
std::vector<std::string> paths(const std::string& out) {
  std::vector<std::string> result;
  for (const std::string& line : lines(out)) {
    result.push_back(line.substr(0, line.find(' ')));
  }
  return result;
}

}  // namespace

TEST(Recursion, JoinsSubdirectoriesWithSlashAfterThePathAsTyped) {
  Tree tree;
  tree.file("logs/a.txt", 1);
  tree.file("logs/sub/b.txt", 2);
  tree.file("logs/sub/deeper/c.txt", 3);
  tree.file("logs/sub/deeper/c.log", 4);
  const Result r = runDirpeek({"logs\\**.txt"}, tree.root);
  EXPECT_EQ(r.out,
            row("logs\\a.txt", 1) + row("logs\\sub/b.txt", 2) + row("logs\\sub/deeper/c.txt", 3));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Recursion, FindsMatchesThatLieOnlyInSubdirectories) {
  Tree tree;
  tree.file("top.log");
  tree.file("a/deep/x.txt", 1);
  EXPECT_EQ(runDirpeek({"**.txt"}, tree.root).out, row("a/deep/x.txt", 1));
}

TEST(Recursion, NeverEntersHiddenDirectoriesButEntersDotlessAndDottedOnes) {
  Tree tree;
  tree.file(".hidden/x.txt");
  tree.file(".hidden/visible/y.txt");
  tree.file("plain/z.txt", 1);
  tree.file("with.dot/w.txt", 2);
  tree.symlink("linked", "plain");
  EXPECT_EQ(sortedLines(runDirpeek({"**.txt"}, tree.root).out),
            sortedLines(row("plain/z.txt", 1) + row("with.dot/w.txt", 2) + row("linked/z.txt", 1)));
}

TEST(Recursion, ListsADirectorysFilesFirstThenEachSubtreeWhole) {
  Tree tree;
  for (const char* dir : {"r", "r/b", "r/a", "r/C", "r/b/x", "r/b/y", "r/a/z"}) {
    tree.file(std::string(dir) + "/f1");
    tree.file(std::string(dir) + "/f2");
  }
  const std::vector<std::string> listed = paths(runDirpeek({"r/**"}, tree.root).out);
  ASSERT_EQ(listed.size(), 14u);

  // The walk as a directory's own order gives it: its files, then each of its
  // subdirectories in turn, each complete.
  std::vector<std::string> expected;
  auto walk = [&](auto&& self, const std::string& dir, const std::string& shown) -> void {
    const std::vector<std::string> names = orderedNames(tree.at(dir));
    for (const std::string& name : names) {
      if (std::filesystem::is_regular_file(tree.at(dir + "/" + name))) {
        expected.push_back(shown + name);
      }
    }
    for (const std::string& name : names) {
      if (name != "." && name != ".." && std::filesystem::is_directory(tree.at(dir + "/" + name))) {
        self(self, dir + "/" + name, shown + name + "/");
      }
    }
  };
  walk(walk, "r", "r/");
  EXPECT_EQ(listed, expected);
}

TEST(Recursion, UsesTheRewrittenPatternBelowTheTopLevel) {
  Tree tree;
  tree.file("aXb.txt", 1);
  tree.file("sub/aYb.txt", 2);
  tree.file("sub/other.txt", 3);
  for (const char* pattern : {"a**b.txt", "a***b.txt", "a****b.txt"}) {
    EXPECT_EQ(sortedLines(runDirpeek({pattern}, tree.root).out),
              sortedLines(row("aXb.txt", 1) + row("sub/aYb.txt", 2)))
        << pattern;
  }
}

// "**." is '*', DOS_STAR and DOS_DOT at the top, which matches every name;
// below it is "*.", the names without a dot.
TEST(Recursion, MatchesTheComponentAsTypedAtTheTopAndRewrittenBelow) {
  if (target().windows) {
    GTEST_SKIP() << "Wine's own matching lists every name for \"*.\" too";
  }
  Tree tree;
  tree.file("top.txt", 1);
  tree.file("top", 2);
  tree.file("sub/low.txt", 3);
  tree.file("sub/low", 4);
  EXPECT_EQ(sortedLines(runDirpeek({"**."}, tree.root).out),
            sortedLines(row("top.txt", 1) + row("top", 2) + row("sub/low", 4)));
}

TEST(Recursion, ListsExactlyTheVisibleFilesBelowTheDirectory) {
  Tree tree;
  std::mt19937 random(20261222);
  std::vector<std::string> dirs = {"d"};
  std::set<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    const std::string parent = dirs[random() % dirs.size()];
    const bool hidden = random() % 8 == 0;
    const std::string name = std::string(hidden ? "." : "") +
                             std::string(1, static_cast<char>('a' + random() % 26)) +
                             std::to_string(i);
    if (random() % 3 == 0) {
      tree.directory(parent + "/" + name);
      dirs.push_back(parent + "/" + name);
    } else {
      tree.file(parent + "/" + name, i);
    }
  }
  // What std::filesystem sees: every regular file with no hidden component.
  for (auto it = std::filesystem::recursive_directory_iterator(tree.at("d"));
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (name[0] == '.') {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) {
      expected.insert("d\\" + std::filesystem::relative(it->path(), tree.at("d")).string());
    }
  }
  const std::vector<std::string> listed = paths(runDirpeek({"d\\**"}, tree.root).out);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
  EXPECT_EQ(listed.size(), expected.size()) << "a file listed twice";
}

// Names that Windows would change in a path outside its \\?\ namespace: a
// segment that ends in a period loses it, and the last one its trailing
// periods and blanks. Each directory is searched as itself all the same, and
// everything below it, and its links are told by their own identity.
struct NamesWindowsChanges {
  Tree tree;
  std::vector<std::pair<std::string, long long>> files;  // in any order

  NamesWindowsChanges() {
    const auto file = [this](const std::string& path, long long size) {
      tree.file(path, size);
      files.emplace_back(path, size);
    };
    file("foo./in-foo-dot.txt", 1);
    file("foo/in-foo.txt", 2);
    file("bar./in-bar-dot.txt", 3);
    file("two../in-two.txt", 4);
    file("foo./below/in-below.txt", 5);
    file("trailing /in-trailing.txt", 6);
    file("trailing/in-plain.txt", 7);
    // Links that lead back, found below such names: passed over.
    tree.symlink("foo./self", ".");
    tree.symlink("foo./below/up", "..");
    tree.symlink("trailing /self", "../trailing ");
    // A path whose \\?\ form is longer than MAX_PATH, while the row fits.
    std::string deep = "foo.";
    for (int i = 0; i < 11; ++i) {
      deep += '/';
      deep += repeat("d", 20);
    }
    file(deep + "/f.txt", 8);
  }

  // The rows of "**.txt" from the tree's root, each path after `top` and
  // with its '/' as `join`; the deep file's only where no `top` makes its
  // path too long to be listed.
  std::string rows(const std::string& top = "", char join = '/') const {
    std::string all;
    for (auto [path, size] : files) {
      if (!top.empty() && path.size() > 200) {
        continue;
      }
      std::replace(path.begin(), path.end(), '/', join);
      all += row(top + path, size);
    }
    return all;
  }
};

TEST(Recursion, SearchesEveryDirectoryAsItselfWhateverWindowsWouldMakeOfItsName) {
  const NamesWindowsChanges names;
  // A final component with trailing blanks and dots is read below the top as
  // it is read there.
  for (const char* pattern : {"**.txt", "**.txt ", "**.txt. ."}) {
    const Result r = runDirpeek({pattern}, names.tree.root);
    EXPECT_EQ(sortedLines(r.out), sortedLines(names.rows())) << "'" << pattern << "'";
    EXPECT_EQ(r.err, "") << "'" << pattern << "'";
    EXPECT_EQ(r.status, 0) << "'" << pattern << "'";
  }
}

// A pattern in Windows' \\?\ namespace, where '\\' alone separates: the walk
// joins its subdirectories with '\\' on Windows, and descends. The port reads
// \\?\C: as the drive, and joins with '/', as ever.
TEST(Recursion, APatternInTheVerbatimNamespaceListsTheSameFilesAndDescends) {
  const NamesWindowsChanges names;
  const std::string top = "\\\\?\\" + names.tree.absolute("");
  const Result r = runDirpeek({top + "**.txt"}, names.tree.root);
  EXPECT_EQ(sortedLines(r.out), sortedLines(names.rows(top, target().windows ? '\\' : '/')));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// The path buffer holds 259 bytes. "./" repeated gives long search paths that
// still name the tree's root.
TEST(RecursionBounds, ALevelDescendsOnlyWhenItsSearchPathIsAtMost244Bytes) {
  Tree tree;
  tree.file("d/s/f", 1);
  tree.file("dd/s/f", 2);
  // With room 16 and the pattern "*", a name of n bytes is entered while
  // 1 + n + 2 < 16.
  tree.file("d/" + repeat("x", 12) + "/f", 3);
  tree.file("d/" + repeat("y", 13) + "/f", 4);
  const std::string to242 = repeat("./", 120) + "d/";   // with "**", a search path of 244
  const std::string to243 = repeat("./", 120) + "dd/";  // 245
  EXPECT_EQ(sortedLines(runDirpeek({to242 + "**"}, tree.root).out),
            sortedLines(row(to242 + "s/f", 1) + row(to242 + repeat("x", 12) + "/f", 3)));
  EXPECT_EQ(runDirpeek({to243 + "**"}, tree.root).out, "");
}

TEST(RecursionBounds, ADeepTreeIsWalkedAsFarAsThePathFits) {
  Tree tree;
  // 30 levels "t/level100/level101/...", a file "f" at each, and at each level
  // a subdirectory with a 60-byte name.
  std::string dir = "t";
  std::vector<std::string> levels;
  for (int i = 0; i < 30; ++i) {
    tree.file(dir + "/f", i);
    tree.file(dir + "/" + repeat("n", 60) + "/f", 100 + i);
    levels.push_back(dir + "/");
    dir += "/level" + std::to_string(100 + i);
  }
  // Level i searches "t/" + 9 i bytes + "*": 3 + 9 i bytes, leaving room
  // 257 - 9 i. Level 27 (search path 246, over 244) lists its file but does not
  // descend, though a short name would still fit. The 60-byte name is entered
  // while 1 + 60 + 2 < room, up to level 21; from level 22 on it is even cut
  // in the buffer, and never entered.
  std::set<std::string> expected;
  for (int i = 0; i <= 27; ++i) {
    expected.insert(levels[i] + "f");
  }
  for (int i = 0; i <= 21; ++i) {
    expected.insert(levels[i] + repeat("n", 60) + "/f");
  }
  const std::vector<std::string> listed = paths(runDirpeek({"t/**"}, tree.root).out);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
  EXPECT_EQ(listed.size(), expected.size());
}

// A link that leads back to a directory the walk is inside is passed over, so
// every file is listed once for each path that does not go round in a circle.
TEST(LinksBack, AreNotEnteredWhileTheirTargetIsBeingWalked) {
  Tree tree;
  tree.file("r/f", 1);
  tree.symlink("r/self", ".");
  tree.file("r/a/f", 2);
  tree.symlink("r/a/up", "..");
  tree.file("r/x/f", 3);
  tree.file("r/x/deep/f", 4);
  tree.symlink("r/x/deep/grandparent", "../..");
  tree.file("r/y/f", 5);
  // Not on the chain of r/y: entered, and its own link back to r is not.
  tree.symlink("r/y/sibling", "../x");
  const Result r = runDirpeek({"r/**"}, tree.root);
  EXPECT_EQ(sortedLines(r.out),
            sortedLines(row("r/f", 1) + row("r/a/f", 2) + row("r/x/f", 3) + row("r/x/deep/f", 4) +
                        row("r/y/f", 5) + row("r/y/sibling/f", 3) + row("r/y/sibling/deep/f", 4)));
  EXPECT_EQ(r.status, 0);
}

TEST(LinksBack, ThatFanOutEndAtOnce) {
  // Each link alone would double the walk at every level, until the path
  // buffer ran out.
  Tree tree;
  tree.file("a/f", 1);
  tree.file("a/b/g", 2);
  tree.symlink("a/l1", ".");
  tree.symlink("a/l2", ".");
  tree.symlink("a/b/up", "../..");
  const Result r = runDirpeek({"**"}, tree.root);
  EXPECT_EQ(sortedLines(r.out), sortedLines(row("a/f", 1) + row("a/b/g", 2)));
  EXPECT_EQ(r.status, 0);
  // From a, a/b/up leads above the walk, to the root, and back down into a
  // through a plain subdirectory: that one is passed over too.
  EXPECT_EQ(sortedLines(runDirpeek({"a/**"}, tree.root).out),
            sortedLines(row("a/f", 1) + row("a/b/g", 2)));
}

TEST(LinksBack, ThePatternsOwnDirectoryCountsWhateverPathReachesIt) {
  Tree tree;
  tree.file("a/f.txt", 1);
  tree.file("a/b/g.txt", 2);
  tree.symlink("a/self", ".");
  tree.symlink("a/b/up", "..");
  tree.symlink("a/dangling", "missing");
  EXPECT_EQ(sortedLines(runDirpeek({"a/self/**.txt"}, tree.root).out),
            sortedLines(row("a/self/f.txt", 1) + row("a/self/b/g.txt", 2)));
  EXPECT_EQ(sortedLines(runDirpeek({tree.absolute("a") + "\\**.txt"}, tree.root).out),
            sortedLines(row(tree.absolute("a") + "\\f.txt", 1) +
                        row(tree.absolute("a") + "\\b/g.txt", 2)));
}

// A path whose last name is a DOS device's (CON, NUL, COM1, and those with
// an extension, "nul.txt") names the device outside the \\?\ namespace; NTFS
// holds such names where they were made through that namespace or WSL. Such a
// link is told by its own identity all the same, and passed over where it
// leads back.
TEST(LinksBack, NamedAsDevicesAreToldByTheirOwnIdentity) {
  for (const char* name : {"con", "NUL", "nul.txt", "Com1", "lpt3.log", "prn", "aux", "conin$"}) {
    Tree tree;
    tree.file("a/f.txt", 1);
    tree.file("a/b/g.txt", 2);
    tree.symlink(std::string("a/") + name, ".");
    tree.symlink(std::string("a/b/") + name, "..");
    const Result r = runDirpeek({"a/**.txt"}, tree.root);
    EXPECT_EQ(sortedLines(r.out), sortedLines(row("a/f.txt", 1) + row("a/b/g.txt", 2)))
        << "'" << name << "'";
    EXPECT_EQ(r.status, 0) << "'" << name << "'";
  }
}

// Patterns and trees where what the port reads ahead is not what is asked
// for next: whatever is read ahead, the listing is that of each pattern alone.
TEST(ReadAhead, EachPatternListsAsItDoesAlone) {
  Tree tree;
  tree.file("a/x/1.txt", 1);
  tree.file("a/x/2.log", 2);
  tree.file("a/y/deeper/3.txt", 3);
  tree.file("a/y/4.txt", 4);
  tree.file("b/z/5.txt", 5);
  const std::vector<std::string> patterns = {"a/**.txt", "b/**",   "a/**",
                                             "a/**.txt", "a/y/**", "a/*"};
  std::string alone;
  for (const std::string& pattern : patterns) {
    alone += runDirpeek({pattern}, tree.root).out;
  }
  const Result r = runDirpeek(patterns, tree.root);
  EXPECT_EQ(r.out, alone);
  EXPECT_EQ(lines(alone).size(), 13u);
  EXPECT_EQ(r.status, 0);
}

TEST(ReadAhead, ADirectoryOf100000EntriesBelowTheTopIsListedWholeInItsPlace) {
  Tree tree;
  tree.file("r/a/first", 1);
  for (int i = 0; i < 100000; ++i) {
    tree.file("r/big/" + std::to_string(i), i % 1000);
  }
  tree.file("r/big/sub/inner", 2);
  tree.file("r/z/last", 3);
  const std::vector<std::string> listed = paths(runDirpeek({"r/**"}, tree.root).out);
  ASSERT_EQ(listed.size(), 100003u);
  // The subtrees come whole, one after the other, in the directory's order.
  std::vector<std::string> order;
  for (const std::string& path : listed) {
    const std::string top = path.substr(0, path.find('/', 2));
    if (order.empty() || order.back() != top) {
      order.push_back(top);
    }
  }
  std::vector<std::string> expected;
  for (const std::string& name : orderedNames(tree.at("r"))) {
    if (name != "." && name != "..") {
      expected.push_back("r/" + name);
    }
  }
  EXPECT_EQ(order, expected);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());
}

// However the workers' reading interleaves, every answer and its order are
// those of one CPU, where nothing is read ahead: a tree of directories,
// hidden ones, files and links (to ancestors, siblings, files and nowhere),
// searched by several patterns in one run, a few times over.
TEST(ReadAhead, ListsWhatOneCpuLists) {
  Tree tree;
  std::mt19937 random(20261223);
  std::vector<std::string> dirs = {"d"};
  tree.directory("d");
  for (int i = 0; i < 400; ++i) {
    const std::string parent = dirs[random() % dirs.size()];
    std::string name(1, static_cast<char>('a' + random() % 26));
    name += std::to_string(i);
    if (random() % 10 == 0) {
      name = "." + name;
    }
    if (random() % 12 == 0) {
      name += ".txt";
    }
    const std::string path = parent + "/" + name;
    switch (random() % 8) {
      case 0:
      case 1:
        tree.directory(path);
        dirs.push_back(path);
        break;
      case 2: {
        // A link to some directory of the tree: an ancestor, a sibling or one
        // further away, as a relative path from here.
        const std::string to = dirs[random() % dirs.size()];
        tree.symlink(path, std::filesystem::relative(tree.at(to), tree.at(parent)).string());
        break;
      }
      case 3:
        tree.symlink(path, random() % 2 == 0 ? "missing" : ".");
        break;
      default:
        tree.file(path, i);
    }
  }
  const std::vector<std::string> patterns = {"d/**", "**.txt", "d\\**.t?t", "d/*", "**"};
  RunOptions one;
  one.oneCpu = true;
  const Result expected = runDirpeek(patterns, tree.root, one);
  ASSERT_EQ(expected.status, 0);
  ASSERT_GT(lines(expected.out).size(), 1000u);
  for (int run = 0; run < 3; ++run) {
    const Result r = runDirpeek(patterns, tree.root);
    EXPECT_EQ(r.out, expected.out) << "run " << run;
    EXPECT_EQ(r.status, 0);
  }
}

// Directories that the walk cannot read, where workers fail first: private
// homes beside an open one full of files, and thousands of unreadable
// subdirectories beside as many files. Read ahead or not, each lists the
// readable files, and nothing waits or is listed twice.
TEST(ReadAhead, UnreadableDirectoriesCostOnlyTheirOwnFiles) {
  if (const char* why = whyNoUnprivilegedRun()) {
    GTEST_SKIP() << why;
  }
  Tree homes;
  std::string open;
  for (const char* home : {"home/a", "home/b", "home/open", "home/c", "home/d"}) {
    if (std::string(home) == "home/open") {
      for (int i = 0; i < 3000; ++i) {
        const std::string name = std::string(home) + "/p" + std::to_string(i) + ".jpg";
        homes.file(name, i);
        open += row(name, i);
      }
    } else {
      homes.file(std::string(home) + "/sub/x", 1);
      ASSERT_EQ(chmod(homes.at(home).c_str(), 0700), 0);
    }
  }
  Tree siblings;
  std::string readable;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "r/f" + std::to_string(i);
    siblings.file(name, i);
    readable += row(name, i);
    siblings.file("r/d" + std::to_string(i) + "/x", i);
    ASSERT_EQ(chmod(siblings.at("r/d" + std::to_string(i)).c_str(), 0), 0);
  }
  RunOptions unprivileged;
  unprivileged.unprivileged = true;
  RunOptions oneCpu = unprivileged;
  oneCpu.oneCpu = true;
  for (const auto& [tree, pattern, expected] :
       {std::tuple{&homes, "home/**", open}, std::tuple{&siblings, "r/**", readable}}) {
    SCOPED_TRACE(pattern);
    const Result reference = runDirpeek({pattern}, tree->root, oneCpu);
    EXPECT_EQ(sortedLines(reference.out), sortedLines(expected));
    for (int run = 0; run < 3; ++run) {
      const Result r = runDirpeek({pattern}, tree->root, unprivileged);
      EXPECT_EQ(r.out, reference.out) << "run " << run;
      EXPECT_EQ(r.status, 0);
    }
  }
  for (int i = 0; i < 2000; ++i) {
    chmod(siblings.at("r/d" + std::to_string(i)).c_str(), 0755);
  }
  for (const char* home : {"home/a", "home/b", "home/c", "home/d"}) {
    chmod(homes.at(home).c_str(), 0755);
  }
}
