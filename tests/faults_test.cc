// Bad input and faults end to end: nothing overruns, crashes or hangs, and a
// listing that could not be completed is never reported as a success.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support/failing_file_system.h"
#include "test_support/fixture.h"

TEST(BadInput, OddPatternsListWhatTheyMatchAndNothingElse) {
  Tree tree;
  tree.file("a.txt", 1);
  tree.file("sub/b.txt", 2);
  const std::string top = row("a.txt", 1);
  const struct {
    std::string pattern;
    std::string out;
  } cases[] = {
      // Cut to 259 stars: a search path too long to descend from.
      {repeat("*", 10000), top},
      {repeat("./", 5000), ""},
      {repeat("a.txt", 2000), ""},
      {"/", ""},
      {"\\", ""},
      {":", ""},
      {"::", ""},
      {"\\\\", ""},
      {"//", ""},
      {":*", ""},
      {"::*", ""},
      {"*", top},
      {"**", top + row("sub/b.txt", 2)},
      {"***", top + row("sub/b.txt", 2)},
      {"sub\\\\*", row("sub\\\\b.txt", 2)},
      {"\x01\x1b[2J*", ""},
      {"\xff\xfe*", ""},
      {"\xc3", ""},
  };
  for (const auto& c : cases) {
    const Result r = runDirpeek({c.pattern}, tree.root);
    EXPECT_EQ(sortedLines(r.out), sortedLines(c.out)) << c.pattern.substr(0, 40);
    EXPECT_EQ(r.err, "") << c.pattern.substr(0, 40);
    EXPECT_EQ(r.status, 0) << c.pattern.substr(0, 40);
  }
}

TEST(BadInput, NamesWithControlBytesAndInvalidUtf8ArePrintedAsTheyAre) {
  if (target().windows) {
    GTEST_SKIP() << "Wine maps such Unix names to other Windows names";
  }
  Tree tree;
  const std::string odd = "\xff\x01name\x1b.txt";
  tree.file(odd, 3);
  for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
    EXPECT_EQ(runDirpeek({"\xff*"}, tree.root, {locale}).out, row(odd, 3)) << locale;
    EXPECT_EQ(runDirpeek({"?\x01*.TXT"}, tree.root, {locale}).out, row(odd, 3)) << locale;
  }
}

TEST(Faults, AnUnreadableDirectoryContributesNothingAndTheWalkGoesOn) {
  if (const char* why = whyNoUnprivilegedRun()) {
    GTEST_SKIP() << why;
  }
  Tree tree;
  tree.file("r/a/1.txt", 1);
  tree.file("r/locked/2.txt", 2);
  tree.file("r/z/3.txt", 3);
  ASSERT_EQ(chmod(tree.at("r/locked").c_str(), 0), 0);
  RunOptions unprivileged;
  unprivileged.unprivileged = true;
  const Result r = runDirpeek({"r/**.txt"}, tree.root, unprivileged);
  EXPECT_EQ(sortedLines(r.out), sortedLines(row("r/a/1.txt", 1) + row("r/z/3.txt", 3)));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(runDirpeek({"r/locked/*"}, tree.root, unprivileged).out, "");
  chmod(tree.at("r/locked").c_str(), 0755);
}

namespace {

// The rows of `count` files of `size` bytes named as `format` names them,
// each numbered, but for `left`.
std::string numberedRows(const char* format, int count, std::uint64_t size, int left = -1) {
  std::string rows;
  for (int i = 0; i < count; ++i) {
    if (i != left) {
      char name[32];
      std::snprintf(name, sizeof name, format, i);
      rows += row(name, size);
    }
  }
  return rows;
}

}  // namespace

// On a file system that fails, as a share whose server goes wrong does, a
// directory that cannot be read, from its start or after its first entries,
// or a file in it that cannot be examined, is told once, the walk lists all
// else, and the status says the listing is incomplete. The rows are those of
// the entries that were read, in order, on one CPU and on many, in small
// directories and in directories large enough to be fetched in large
// batches. A link that cannot be looked up is told by the search for
// subdirectories, too, where the files' search does not match it. A file
// that cannot be examined for its access is left out alone, and its
// directory is read as any other: where it was all the match found ("*.txt"
// in "denied"), the directory's subdirectories are walked all the same.
TEST(Faults, ADirectoryThatFailsToBeReadIsToldAndTheRestIsListed) {
  if (target().windows) {
    // Wine reads a directory whole, takes an I/O error partway for its end,
    // and one at its start for ERROR_NOACCESS.
    GTEST_SKIP() << "Wine turns the file system's errors into its own";
  }
  Tree tree;
  tree.directory("mnt");
  const FailingFileSystem failing(tree.at("mnt"));
  if (const char* why = failing.whyNot()) {
    if (FailingFileSystem::required()) {
      FAIL() << why << ", and DIRPEEK_REQUIRE_FUSE is set";
    }
    GTEST_SKIP() << why;
  }
  const std::string bad = numberedRows("bad/b%03d.txt", FailingFileSystem::kBadEntriesRead, 3);
  const std::string large =
      numberedRows("large/l%04d.txt", FailingFileSystem::kLargeEntriesRead, 6);
  const std::string crowd = numberedRows("crowd/c%04d.txt", FailingFileSystem::kCrowdEntries, 7,
                                         FailingFileSystem::kCrowdSick);
  // Every file's name ends in ".txt".
  for (const char* pattern : {"**", "**.txt"}) {
    SCOPED_TRACE(pattern);
    const Result r = runDirpeek({pattern}, tree.at("mnt"));
    EXPECT_EQ(r.out, row("a.txt", 1) + row("good/g.txt", 2) + bad + row("z/z.txt", 4) +
                         row("sick/s1.txt", 5) + row("sick/s3.txt", 5) + large + crowd +
                         row("links/l.txt", 8) + row("denied/sub/in.txt", 9));
    EXPECT_EQ(r.err,
              "dirpeek: cannot read 'bad/': I/O device error\n"
              "dirpeek: cannot read 'dead/': I/O device error\n"
              "dirpeek: cannot read 'sick/': I/O device error\n"
              "dirpeek: cannot read 'large/': I/O device error\n"
              "dirpeek: cannot read 'crowd/': I/O device error\n"
              "dirpeek: cannot read 'links/': I/O device error\n");
    EXPECT_EQ(r.status, 2);
  }

  // Each directory as the pattern's own, which the walk reads itself.
  const struct {
    const char* pattern;
    std::string out;
    const char* told;
  } cases[] = {
      {"large/*", large, "large/"},
      {"crowd/*", crowd, "crowd/"},
      {"sick/*", row("sick/s1.txt", 5) + row("sick/s3.txt", 5), "sick/"},
      {"links/**.txt", row("links/l.txt", 8), "links/"},
      {"links/*.txt", row("links/l.txt", 8), nullptr},
      {"denied/**.txt", row("denied/sub/in.txt", 9), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const Result one = runDirpeek({c.pattern}, tree.at("mnt"));
    EXPECT_EQ(one.out, c.out);
    EXPECT_EQ(one.err, c.told == nullptr ? std::string()
                                         : std::string("dirpeek: cannot read '") + c.told +
                                               "': I/O device error\n");
    EXPECT_EQ(one.status, c.told == nullptr ? 0 : 2);
  }

  // Every pattern is listed, and one that fails makes the status 2.
  const Result patterns = runDirpeek({"good/*", "dead/*", "z/*"}, tree.at("mnt"));
  EXPECT_EQ(patterns.out, row("good/g.txt", 2) + row("z/z.txt", 4));
  EXPECT_EQ(patterns.err, "dirpeek: cannot read 'dead/': I/O device error\n");
  EXPECT_EQ(patterns.status, 2);
  EXPECT_EQ(runDirpeek({"good/*", "z/*"}, tree.at("mnt")).status, 0);
}

TEST(Faults, ADirectoryOf100000EntriesIsListedWhole) {
  Tree tree;
  for (int i = 0; i < 100000; ++i) {
    tree.file("big/" + std::to_string(i), i % 1000);
  }
  const Result r = runDirpeek({"big/*"}, tree.root);
  const std::vector<std::string> rows = sortedLines(r.out);
  ASSERT_EQ(rows.size(), 100000u);
  EXPECT_EQ(rows.front(), row("big/0", 0));
  EXPECT_EQ(rows.back(), row("big/99999", 999));
  EXPECT_EQ(r.status, 0);
}

TEST(Faults, AListingThatCannotBeWrittenFailsWithStatus2) {
  Tree tree;
  tree.file("a.txt", 1);
  for (int i = 0; i < 50; ++i) {
    tree.file(std::string("d").append(std::to_string(i)).append("/sub/f"), i);
  }
  RunOptions full;
  full.output = RunOptions::Output::Full;
  Result r = runDirpeek({"*"}, tree.root, full);
  EXPECT_EQ(r.err, "dirpeek: write error: No space left on device" + target().lineEnd);
  EXPECT_EQ(r.status, 2);
  // The same with the walk read ahead, and a pattern after it never begun.
  r = runDirpeek({"**", "**"}, tree.root, full);
  EXPECT_EQ(r.err, "dirpeek: write error: No space left on device" + target().lineEnd);
  EXPECT_EQ(r.status, 2);

  // A bad option still wins: nothing is written before the options are judged.
  r = runDirpeek({"*", "-x"}, tree.root, full);
  EXPECT_EQ(r.err, "bad option '-x'");
  EXPECT_EQ(r.status, 1);
}

TEST(Faults, AClosedStandardOutputIsAWriteError) {
  if (target().windows) {
    GTEST_SKIP() << "Wine gives a program started with descriptor 1 closed a console of its own";
  }
  Tree tree;
  tree.file("sub/a.txt", 1);
  RunOptions closed;
  closed.output = RunOptions::Output::Closed;
  const Result r = runDirpeek({"**"}, tree.root, closed);
  EXPECT_EQ(r.err, "dirpeek: write error: Bad file descriptor\n");
  EXPECT_EQ(r.status, 2);
}

namespace {

// The port ends by SIGPIPE; the Windows build, which has no such signal, with
// status 2, told by the failed write's error. No message either way.
int readerGoneStatus() {
  return target().windows ? 2 : 128 + SIGPIPE;
}

}  // namespace

TEST(Faults, AReaderThatGoesAwayEndsTheProgramQuietly) {
  Tree tree;
  tree.file("a.txt", 1);
  for (int i = 0; i < 50; ++i) {
    tree.file(std::string("d").append(std::to_string(i)).append("/sub/f"), i);
  }
  RunOptions broken;
  broken.output = RunOptions::Output::BrokenPipe;
  for (const char* pattern : {"*", "**"}) {
    const Result r = runDirpeek({pattern, pattern}, tree.root, broken);
    EXPECT_EQ(r.err, "") << pattern;
    EXPECT_EQ(r.status, readerGoneStatus()) << pattern;
  }
}

// An error that dirpeek's table has no words for is told in the system's, in
// the user's language and the code page, with its number after them. A
// device named as a directory gives ERROR_INVALID_HANDLE (6). Wine's words
// are its own, in its languages; Windows says "The handle is invalid".
TEST(Faults, AnErrorWithoutWordsOfItsOwnIsToldInTheSystemsWords) {
  if (!target().windows) {
    GTEST_SKIP() << "the port gives only the errors its table holds";
  }
  Tree tree;
  const std::string told = "dirpeek: cannot read '\\\\.\\CON\\': ";
  const struct {
    const char* locale;
    bool systemCodePage;
    std::vector<std::string> words;  // any of them
  } cases[] = {
      {"C", false, {"Invalid handle", "The handle is invalid"}},
      // UTF-8, the program's code page. Wine's Chinese words end in an
      // ideographic full stop, dropped as a Latin one is.
      {"ru_RU.UTF-8", false, {"Неверный дескриптор"}},
      {"zh_TW.BIG5", false, {"無效的控制代碼"}},
      // The system's code page: 1251 and Big5.
      {"ru_RU.UTF-8",
       true,
       {"\xcd\xe5\xe2\xe5\xf0\xed\xfb\xe9 \xe4\xe5\xf1\xea\xf0\xe8\xef\xf2\xee\xf0"}},
      {"zh_TW.BIG5", true, {"\xb5\x4c\xae\xc4\xaa\xba\xb1\xb1\xa8\xee\xa5\x4e\xbd\x58"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + (c.systemCodePage ? ", the system's code page" : ""));
    if (c.systemCodePage && target().systemCodePageProgram.empty()) {
      continue;
    }
    const std::vector<std::string> locale = {std::string("LC_ALL=") + c.locale};
    const Result r = c.systemCodePage
                         ? runSystemCodePageDirpeek({"\\\\.\\CON\\*"}, tree.root, locale)
                         : runDirpeek({"\\\\.\\CON\\*"}, tree.root, locale);
    bool found = false;
    for (const std::string& words : c.words) {
      found = found || r.err == told + words + " (error 6)" + target().lineEnd;
    }
    EXPECT_TRUE(found) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
  }
}

namespace {

// A listing without end, as far as a test goes: four links from each level to
// the next fan out, so that level i is reached by 4^i paths, each listed in
// full, some 70 million rows in all. Its first rows are the top level's files.
std::string fanOut(Tree& tree) {
  for (int level = 0; level < 10; ++level) {
    const std::string directory = std::string("d").append(std::to_string(level)).append("/");
    for (int i = 0; i < 200; ++i) {
      tree.file(directory + std::to_string(i) + repeat("f", 50), 1);
    }
    for (const char* link : {"a", "b", "c", "d"}) {
      tree.symlink(directory + link, std::string("../d").append(std::to_string(level + 1)));
    }
  }
  std::string firstRows;
  for (const std::string& name : orderedNames(tree.at("d0"))) {
    if (name.size() > 50) {
      firstRows += row("d0/" + name, 1);
    }
  }
  return firstRows;
}

// With less memory than such a listing would take if it were held whole: the
// program holds a batch of rows at a time.
RunOptions inLittleMemory() {
  RunOptions options;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  if (!target().windows) {  // Wine, and the sanitizers' shadow memory, take more
    options.dataLimit = 64u << 20;
  }
#endif
  return options;
}

}  // namespace

// A reader gone before the first row: the walk ends at once, though the
// listing would not end for hours.
TEST(Streaming, AReaderThatHasGoneEndsAListingWithoutEndAtItsFirstBatch) {
  Tree tree;
  fanOut(tree);
  RunOptions options = inLittleMemory();
  options.output = RunOptions::Output::BrokenPipe;
  const Result r = runDirpeek({"d0/**", "d0/*"}, tree.root, options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, readerGoneStatus());
}

TEST(Streaming, AReaderThatGoesAwayAfterTheFirstRowEndsTheWalk) {
  if (target().windows) {
    GTEST_SKIP() << "a POSIX signal";
  }
  Tree tree;
  const std::string firstRows = fanOut(tree);
  RunOptions options = inLittleMemory();
  options.output = RunOptions::Output::FirstLine;
  const Result r = runDirpeek({"d0/**", "d0/*"}, tree.root, options);
  EXPECT_EQ(r.out, lines(firstRows).front());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 128 + SIGPIPE);
}

TEST(Streaming, AWriteErrorInTheMiddleOfAListingEndsItAndKeepsTheRowsBefore) {
  Tree tree;
  const std::string firstRows = fanOut(tree);
  RunOptions options = inLittleMemory();
  options.fileSizeLimit = 1u << 20;
  const Result r = runDirpeek({"d0/**", "d0/*"}, tree.root, options);
  if (target().windows) {
    // Windows has no name for the POSIX error, and Wine gives it another.
    EXPECT_EQ(r.err.rfind("dirpeek: write error: ", 0), 0u) << r.err;
  } else {
    EXPECT_EQ(r.err, "dirpeek: write error: File too large\n");
  }
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.size(), options.fileSizeLimit);
  EXPECT_EQ(r.out.substr(0, firstRows.size()), firstRows);
}

// However many CPUs read ahead, a directory's files cost what they cost on
// one: under a data limit that its files would overrun if they were held
// whole, the listing is whole, whether the walk reads the directory itself
// (the top) or a worker would (below the top).
TEST(Streaming, AHugeDirectoryReadAheadTakesNoMoreMemoryThanOnOneCpu) {
  if (target().windows) {
    GTEST_SKIP() << "the data limit is the port's";
  }
  Tree tree;
  tree.file("top/a.txt");
  for (int i = 0; i < 200000; ++i) {
    tree.file("top/big/" + std::to_string(i));
  }
  RunOptions options;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  options.dataLimit = 8u << 20;
#endif
  for (const char* pattern : {"top/**", "top/big/**"}) {
    const Result r = runDirpeek({pattern}, tree.root, options);
    EXPECT_EQ(r.err, "") << pattern;
    EXPECT_EQ(r.status, 0) << pattern;
    EXPECT_EQ(lines(r.out).size(), pattern == std::string("top/**") ? 200001u : 200000u) << pattern;
  }
}

// Memory that runs out while a directory is read, before or after some of
// its rows, ends the listing with "out of memory" and status 2, never with a
// listing cut short as if it were whole. The data limit rises until the
// listing is whole; on the way it passes limits that run out before the
// directory, in its match (the port's search keeps the names of its 20,000
// subdirectories for the descent), and in its descent.
TEST(Faults, MemoryThatRunsOutWithinADirectoryIsOutOfMemoryNeverACut) {
  if (target().windows) {
    GTEST_SKIP() << "the data limit is the port's";
  }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers take memory of their own";
#else
  constexpr std::size_t kFiles = 20000;
  Tree tree;
  for (std::size_t i = 0; i < kFiles; ++i) {
    tree.file("mixed/f" + std::to_string(i));
  }
  for (int i = 0; i < 20000; ++i) {
    tree.directory("mixed/d" + std::to_string(i));
  }
  const Result clean = runDirpeek({"mixed/*"}, tree.root);
  ASSERT_EQ(lines(clean.out).size(), kFiles);
  bool listedWhole = false;
  for (std::size_t kib = 512; kib <= 16384 && !listedWhole; kib += 64) {
    RunOptions options;
    options.dataLimit = kib << 10;
    const Result r = runDirpeek({"mixed/*"}, tree.root, options);
    SCOPED_TRACE(testing::Message() << kib << " KiB, " << lines(r.out).size() << " rows");
    if (r.status == 0) {
      EXPECT_EQ(r.out, clean.out);
      EXPECT_EQ(r.err, "");
      listedWhole = true;
    } else {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "dirpeek: out of memory\n");
      EXPECT_EQ(r.out, clean.out.substr(0, r.out.size()));
    }
  }
  EXPECT_TRUE(listedWhole);
#endif
}

// The zone is the user's however few descriptors are left once the walk
// holds its directories: with one beside the standard streams, the walk's
// own directory takes it on one CPU, and on many a worker's may.
TEST(Faults, TimesAreInTheUsersZoneUnderFewDescriptors) {
  if (target().windows) {
    GTEST_SKIP() << "the descriptor limit is the port's";
  }
  Tree tree;
  std::string expected;
  for (int i = 0; i < 30; ++i) {
    const std::string directory = "z/d" + std::to_string(i);
    tree.file(directory + "/winter", i, 1705320000);         // 2024-01-15 12:00:00 UTC
    tree.file(directory + "/sub/summer", i, 1721044800, 0);  // 2024-07-15 12:00:00 UTC
    expected += row(directory + "/winter", i, "2024-01-15 13:00:00.250") +
                row(directory + "/sub/summer", i, "2024-07-15 14:00:00.000");
  }
  for (const std::size_t descriptors : {4, 6}) {
    RunOptions limited;
    limited.environment = {"TZ=Europe/Berlin"};
    limited.descriptorLimit = descriptors;
    const Result r = runDirpeek({"z/**"}, tree.root, limited);
    EXPECT_EQ(sortedLines(r.out), sortedLines(expected)) << descriptors << " descriptors";
    EXPECT_EQ(r.err, "") << descriptors << " descriptors";
    EXPECT_EQ(r.status, 0) << descriptors << " descriptors";
  }
}

// The zone's file read at start-up finds no descriptor: dirpeek says so and
// ends with status 2 before it lists anything, rather than print every time
// in UTC. A dynamically linked program meets that only where the loader has
// found its descriptors first: with standard output closed, the loader opens
// its libraries as descriptor 1, and the start-up then holds that one with
// /dev/null, so that under a limit of three the zone's file finds none.
TEST(Faults, AZoneThatCannotBeLoadedAtStartEndsWithStatus2) {
  if (target().windows) {
    GTEST_SKIP() << "the descriptor limit is the port's";
  }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
  Tree tree;
  tree.file("a.txt", 1);
  RunOptions options;
  options.output = RunOptions::Output::Closed;
  options.descriptorLimit = 3;
  options.environment = {"TZ=Europe/Berlin"};
  const Result r = runDirpeek({"*"}, tree.root, options);
  EXPECT_EQ(r.err, "dirpeek: cannot load the time zone: Too many open files\n");
  EXPECT_EQ(r.status, 2);
  // A bad option is judged first.
  const Result bad = runDirpeek({"*", "-x"}, tree.root, options);
  EXPECT_EQ(bad.err, "bad option '-x'");
  EXPECT_EQ(bad.status, 1);
}
