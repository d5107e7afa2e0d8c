#include "listing/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "listing/listing_collector.h"
#include "listing/row_writer.h"
#include "test_support/time_zone.h"

namespace {

constexpr std::uint64_t k2024_11_30_235959_001 = 133774847990010000;

// A file of this process's own to write rows to: tmpfile() names its files in
// the drive's root on Windows, where two test runs at once can pick the same
// name.
struct ScratchFile {
  std::string name;
  std::FILE* stream;

  explicit ScratchFile(const std::string& kind = "rows")
      : name("dirpeek-" + kind + "-" + std::to_string(getpid()) + ".tmp"),
        stream(std::fopen(name.c_str(), "wb")) {}
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  ~ScratchFile() {
    if (stream != nullptr) {
      std::fclose(stream);
    }
    std::remove(name.c_str());
  }
  // What has reached the file.
  std::string contents() const {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Opened for reading only, so that every write fails.
  void makeUnwritable() {
    std::fclose(stream);
    stream = std::fopen(name.c_str(), "rb");
  }
};

// A collector over scratch files: its rows in one, its messages in another.
struct Collecting {
  ScratchFile rows;
  ScratchFile messages{"messages"};
  FileList list;
  LocalOffsets offsets;
  FileCollector::State state{list, rows.stream, offsets, messages.stream};
  FileCollector collector{state};
};

// The row of one entry, as the listing writes it.
std::string row(const FileEntry& entry) {
  ScratchFile file;
  FileList list;
  LocalOffsets offsets;
  list.append(entry.path, entry.size, entry.lastWriteTime);
  printList(file.stream, list, offsets, PathText::kBytes);
  return file.contents();
}

WIN32_FIND_DATAA findData(long long size) {
  WIN32_FIND_DATAA data{};
  data.nFileSizeHigh = static_cast<DWORD>(static_cast<unsigned long long>(size) >> 32);
  data.nFileSizeLow = static_cast<DWORD>(size);
  data.ftLastWriteTime = fileTime(k2024_03_07_090503_250);
  return data;
}

std::string expectedRow(const std::string& path, long long size) {
  char text[400];
  std::snprintf(text, sizeof text, kPathAndSizeFormat, path.c_str(), size);
  return text + std::string("\t2024-03-07  9:05:03.250\n");
}

// Paths of every length the search reports, so that batches end by their
// count and by their text.
std::string pathNumber(int i) {
  return std::string("d/").append(static_cast<std::size_t>(i * 7 % 250), 'x') + std::to_string(i);
}

}  // namespace

// The unit tests run with TZ=UTC.
TEST(Rows, LayOutPathSizeAndLocalTime) {
#ifndef _WIN32
  useZone("UTC");
#endif
  const std::string path32(32, 'p');
  const std::string path40(40, 'q');
  struct Case {
    FileEntry entry;
    const char* expected;
  } const cases[] = {
      {{"a.txt", 512, fileTime(k2024_03_07_090503_250)},
       "a.txt                                   512 \t2024-03-07  9:05:03.250\n"},
      {{path32.c_str(), 0, fileTime(k2024_11_30_235959_001)},
       "pppppppppppppppppppppppppppppppp          0 \t2024-11-30 23:59:59.001\n"},
      {{path40.c_str(), 7, fileTime(k2024_03_07_090503_250)},
       "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq          7 \t2024-03-07  9:05:03.250\n"},
      {{"big", 4294967296, fileTime(k2024_03_07_090503_250)},
       "big                              4294967296 \t2024-03-07  9:05:03.250\n"},
      {{"huge", 1234567890123456, fileTime(k2024_03_07_090503_250)},
       "huge                             1234567890123456 \t2024-03-07  9:05:03.250\n"},
      {{"bad time", 1, fileTime(0x8000000000000000)},
       "bad time                                  1 \t   0-01-01  0:00:00.000\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row(c.entry), c.expected);
  }
}

// What the search reports goes out a batch at a time, in order, each batch
// flushed as it fills, the first row on its own, and the list never holds
// more.
TEST(FileCollector, PrintsEachBatchAsItFills) {
#ifndef _WIN32
  useZone("UTC");
#endif
  Collecting c;
  std::string expected;
  int batches = 0;
  for (int i = 0; i < 12000; ++i) {
    const std::string path = pathNumber(i);
    c.collector.add(path.c_str(), findData(i));
    expected += expectedRow(path, i);
    if (i == 0) {
      EXPECT_EQ(c.list.size(), 0u) << "the first row waits for others";
    }
    ASSERT_LT(c.list.size(), FileList::kEntriesPerBlock);
    ASSERT_LE(c.list.textBlocks.size(), 1u);
    if (c.list.size() == 0) {
      ++batches;
      ASSERT_EQ(c.rows.contents(), expected) << "after " << i + 1 << " files";
    }
  }
  EXPECT_GT(batches, 12000 / static_cast<int>(FileList::kEntriesPerBlock));
  printList(c.rows.stream, c.list, c.offsets, PathText::kBytes);
  EXPECT_EQ(c.rows.contents(), expected);
}

// Rows prepared apart are the bytes that add would give, written after what
// the list holds and in their order; the first of a listing is flushed at
// once, and the rest at a batch's worth.
TEST(FileCollector, WritesPreparedRowsAsAddWould) {
#ifndef _WIN32
  useZone("UTC");
#endif
  Collecting c;
  std::string expected;
  int next = 0;
  const auto prepared = [&](int count) {
    std::string rows;
    for (int i = 0; i < count; ++i, ++next) {
      c.collector.prepare(rows, pathNumber(next).c_str(), findData(next));
      expected += expectedRow(pathNumber(next), next);
    }
    c.collector.addPrepared(rows, count);
  };
  prepared(1);
  EXPECT_EQ(c.rows.contents(), expected) << "the first row waits for others";
  for (int i = 0; i < 3; ++i, ++next) {
    c.collector.add(pathNumber(next).c_str(), findData(next));
    expected += expectedRow(pathNumber(next), next);
  }
  prepared(100);
  prepared(static_cast<int>(FileList::kEntriesPerBlock));
  EXPECT_EQ(c.list.size(), 0u);
  EXPECT_EQ(c.rows.contents(), expected) << "a batch's worth waits";
  prepared(2);
  printList(c.rows.stream, c.list, c.offsets, PathText::kBytes);
  EXPECT_EQ(c.rows.contents(), expected);
}

TEST(FileCollector, AFailedWriteThrowsAtTheBatch) {
  Collecting c;
  c.collector.add("f", findData(1));
  c.rows.makeUnwritable();
  c.state.output = c.rows.stream;
  for (std::size_t i = 1; i < FileList::kEntriesPerBlock; ++i) {
    c.collector.add("f", findData(1));
  }
  try {
    c.collector.add("f", findData(1));
    ADD_FAILURE() << "a full batch that could not be written was taken";
  } catch (const WriteError& failure) {
    EXPECT_NE(failure.error, 0);
  }
  EXPECT_THROW(printList(c.rows.stream, c.list, c.offsets, PathText::kBytes), WriteError);

  // The first row, a batch of its own, fails at once.
  FileList another;
  FileCollector::State firstState{another, c.rows.stream, c.offsets};
  FileCollector first{firstState};
  EXPECT_THROW(first.add("f", findData(1)), WriteError);
}

// What could not be read is said once the rows found before it have reached
// the output, so that a terminal shows the two in order; a search's first
// kUnreadableNamed failures by name, then how many more there were.
TEST(FileCollector, SaysWhatCouldNotBeReadAfterTheRowsBeforeIt) {
#ifndef _WIN32
  useZone("UTC");
#endif
  Collecting c;
  std::string expected;
  for (int i = 0; i < 3; ++i) {
    c.collector.add(pathNumber(i).c_str(), findData(i));
    expected += expectedRow(pathNumber(i), i);
  }
  c.collector.cannotRead("d/sub/", ERROR_NETNAME_DELETED);
  EXPECT_EQ(c.rows.contents(), expected) << "the rows before it come first";
  EXPECT_EQ(c.messages.contents(),
            "dirpeek: cannot read 'd/sub/': the network name is no longer available\n");
  c.collector.cannotRead("d/other/", 99999);
  EXPECT_EQ(c.messages.contents(),
            "dirpeek: cannot read 'd/sub/': the network name is no longer available\n"
            "dirpeek: cannot read 'd/other/': error 99999\n");
  for (long i = 2; i < kUnreadableNamed + 5; ++i) {
    c.collector.cannotRead("x/", ERROR_IO_DEVICE);
  }
  finishUnreadable(c.state);
  EXPECT_EQ(c.state.unreadable, kUnreadableNamed + 5);
  const std::string said = c.messages.contents();
  long lines = 0;
  for (const char character : said) {
    lines += character == '\n' ? 1 : 0;
  }
  EXPECT_EQ(lines, kUnreadableNamed + 1);
  EXPECT_NE(said.find("dirpeek: cannot read 'x/': I/O device error\n"), std::string::npos);
  EXPECT_EQ(said.substr(said.size() - 34), "dirpeek: 5 more could not be read\n");
  printList(c.rows.stream, c.list, c.offsets, PathText::kBytes);
  EXPECT_EQ(c.rows.contents(), expected);
}

// The last line says how many failures were not named, and only where there
// were any: exactly kUnreadableNamed are all named, with no line after them,
// and one more is the first that is counted.
TEST(FileCollector, CountsOnlyTheFailuresPastThoseNamed) {
  for (const long failures : {kUnreadableNamed - 1, kUnreadableNamed, kUnreadableNamed + 1}) {
    SCOPED_TRACE(testing::Message() << failures << " failures");
    Collecting c;
    std::string expected;
    for (long i = 0; i < failures; ++i) {
      // Appended: GCC 12 at -O3 takes "d" + std::to_string(i) for an
      // overlapping copy (-Wrestrict).
      const std::string path = std::string("d").append(std::to_string(i)).append("/");
      c.collector.cannotRead(path.c_str(), ERROR_IO_DEVICE);
      if (i < kUnreadableNamed) {
        expected += "dirpeek: cannot read '" + path + "': I/O device error\n";
      }
    }
    finishUnreadable(c.state);
    if (failures > kUnreadableNamed) {
      expected +=
          "dirpeek: " + std::to_string(failures - kUnreadableNamed) + " more could not be read\n";
    }
    EXPECT_EQ(c.messages.contents(), expected);
    EXPECT_EQ(c.state.unreadable, failures);
  }
}

// Where the output is a terminal, the rows that the walk adds and those that
// other threads prepare show each control in a path as '?', and so does a
// message on a terminal; to a file, every byte stays as it is.
TEST(FileCollector, ShowsPathsAsATerminalDoesWhereToldTo) {
#ifndef _WIN32
  useZone("UTC");
#endif
  const struct {
    PathText text;
    const char* added;
    const char* prepared;
    const char* message;
  } forms[] = {
      {PathText::kShown, "a?[31m.txt", "b?c?.txt",
       "dirpeek: cannot read 'd?/': I/O device error\n"},
      {PathText::kBytes, "a\x1b[31m.txt", "b\rc\n.txt",
       "dirpeek: cannot read 'd\a/': I/O device error\n"},
  };
  for (const auto& form : forms) {
    Collecting c;
    c.state.rowPaths = form.text;
    c.state.messagePaths = form.text;
    for (int i = 0; i < 3; ++i) {
      c.collector.add("a\x1b[31m.txt", findData(i));
    }
    std::string prepared;
    c.collector.prepare(prepared, "b\rc\n.txt", findData(3));
    c.collector.addPrepared(prepared, 1);
    c.collector.add("a\x1b[31m.txt", findData(4));
    c.collector.cannotRead("d\a/", ERROR_IO_DEVICE);
    printList(c.rows.stream, c.list, c.offsets, form.text);
    EXPECT_EQ(c.rows.contents(), expectedRow(form.added, 0) + expectedRow(form.added, 1) +
                                     expectedRow(form.added, 2) + expectedRow(form.prepared, 3) +
                                     expectedRow(form.added, 4));
    EXPECT_EQ(c.messages.contents(), form.message);
  }
}
