// The POSIX find-file layer when the directory changes under it, and what it
// tells of links.
#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/batch_examination.h"
#include "platform/win32.h"
#include "test_support/failing_allocation.h"
#include "test_support/failing_calls.h"

namespace {

// A plain search for `searchPath`, all of it typed text, on the calling
// thread.
HANDLE findFirst(const std::string& searchPath, WIN32_FIND_DATAA* data,
                 FINDEX_SEARCH_OPS op = FindExSearchNameMatch) {
  return PortFindFirstFile(searchPath, "", op, data, nullptr, 0, 1);
}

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

// A search, for files or for directories only, keeps a descriptor until it
// has read the last batch, and no longer.
TEST_F(FindFileTest, HoldsADescriptorOnlyWhileASearchHasMoreToRead) {
  const auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
  };
  const auto before = openDescriptors();
  for (const auto& [op, count] :
       {std::pair{FindExSearchNameMatch, 52u}, {FindExSearchLimitToDirectories, 2u}}) {
    WIN32_FIND_DATAA data;
    HANDLE handle = findFirst(root + "/*", &data, op);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(openDescriptors(), before + 1);
    std::set<std::string> yielded = {data.cFileName};
    while (FindNextFileA(handle, &data) != 0) {
      yielded.insert(data.cFileName);
    }
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_EQ(yielded.size(), count);  // ".", ".." and the files, or the first two
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(FindClose(handle), 1);
  }

  std::filesystem::remove_all(root);
  WIN32_FIND_DATAA data;
  EXPECT_EQ(findFirst(root + "/*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FindFileTest, TellsWhyASearchFoundNothing) {
  ASSERT_EQ(mkdir((root + "/closed").c_str(), 0), 0);
  WIN32_FIND_DATAA data;
  EXPECT_EQ(findFirst(root + "/*.none", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(findFirst(root + "/f1/*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  const std::string closed = root + "/closed/*";
  if (geteuid() != 0) {
    EXPECT_EQ(findFirst(closed, &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    return;
  }
  // Root reads it all the same: nobody searches it, in a child process, once
  // it has found the directory above readable.
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  const std::string above = root + "/*";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      _exit(10);
    }
    HANDLE handle = findFirst(above, &data);
    if (handle == INVALID_HANDLE_VALUE) {
      _exit(11);
    }
    FindClose(handle);
    handle = findFirst(closed, &data);
    _exit(handle != INVALID_HANDLE_VALUE ? 12 : GetLastError() == ERROR_ACCESS_DENIED ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10: nobody's identity not taken, 11: the directory above not readable, "
         "12: the closed directory read, 13: another error than ERROR_ACCESS_DENIED";
}

TEST_F(FindFileTest, DescribesALinkAsAReparsePointByItsTargetAndADanglingOneByItself) {
  ASSERT_EQ(mkdir((root + "/dir").c_str(), 0755), 0);
  ASSERT_EQ(symlink("dir", (root + "/to-dir").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (root + "/dangling").c_str()), 0);
  WIN32_FIND_DATAA data;
  HANDLE handle = findFirst(root + "/to-dir", &data);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  FindClose(handle);
  handle = findFirst(root + "/DANGLING", &data);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "dangling");
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(data.nFileSizeLow, 7u);  // the link's own size: the length of "nowhere"
  FindClose(handle);
}

// A directory large enough for large fetches of many examinations each, of
// `entries` entries: files of many sizes, and a few subdirectories, links to
// a file, dangling links and links to a directory, and a hidden file.
void makeLargeDirectory(const std::string& root, int entries = 12000) {
  for (int i = 0; i < entries; ++i) {
    const std::string name = root + "/n" + std::to_string(i);
    switch (i % 100) {
      case 7:
        ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
        break;
      case 8:
        ASSERT_EQ(symlink("f1", name.c_str()), 0);
        break;
      case 9:
        ASSERT_EQ(symlink("nowhere", name.c_str()), 0);
        break;
      case 10:
        ASSERT_EQ(symlink("n7", name.c_str()), 0);
        break;
      default:
        std::ofstream(name) << std::string(static_cast<std::size_t>(i % 13), 'x');
    }
  }
  std::ofstream(root + "/.hidden") << "h";
}

// The large fetches' helper threads that the process has.
int examinerThreads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    count += name == kExaminerName ? 1 : 0;
  }
  return count;
}

std::string described(const WIN32_FIND_DATAA& data) {
  return std::string(data.cFileName) + " " + std::to_string(data.dwFileAttributes) + " " +
         std::to_string(data.nFileSizeLow) + " " + std::to_string(data.ftLastWriteTime.dwLowDateTime);
}

// What a search of `root` for `component` yields, an entry a line.
std::vector<std::string> listed(const std::string& root, const char* component,
                                  FINDEX_SEARCH_OPS op, DWORD flags, int examiners,
                                  DirectoryMemo* memo = nullptr) {
  std::vector<std::string> found;
  WIN32_FIND_DATAA data;
  HANDLE handle = PortFindFirstFile(root + "/", component, op, &data, memo, flags, examiners);
  if (handle == INVALID_HANDLE_VALUE) {
    return found;
  }
  do {
    found.push_back(described(data));
  } while (FindNextFileA(handle, &data) != 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_EQ(examinerThreads(), 0);  // let go at the end, before it is closed
  FindClose(handle);
  return found;
}

// Entries enough that a large fetch of them, once it has yielded the first
// kPastTheFirstBatch, reads large batches and has more to read, whichever
// reader the layer has: 32 KiB of getdents64's records hold some 1,000 of
// these names, of readdir's, packed, some 4,600, and 256 KiB some 8,000 or
// some 32,000.
constexpr int kLargerDirectory = 40000;
constexpr int kPastTheFirstBatch = 6000;

// A search asked for large fetches examines a large directory's batches on
// as many threads as its caller allows: it yields what a plain search yields,
// entry for entry, in the same order, whatever kinds the entries are.
TEST_F(FindFileTest, ALargeFetchYieldsWhatAPlainSearchYields) {
  makeLargeDirectory(root);
  for (const auto& [component, op] : {std::pair{"*", FindExSearchNameMatch},
                                      {"n1*", FindExSearchNameMatch},
                                      {"*", FindExSearchLimitToDirectories}}) {
    SCOPED_TRACE(component);
    const std::vector<std::string> plain = listed(root, component, op, 0, 1);
    EXPECT_GT(plain.size(), 100u);
    for (const int examiners : {1, 4}) {
      EXPECT_EQ(listed(root, component, op, FIND_FIRST_EX_LARGE_FETCH, examiners), plain)
          << examiners;
    }
  }
  // Its helpers wait between its calls, and go when it is closed.
  const std::string larger = root + "/larger";
  ASSERT_EQ(mkdir(larger.c_str(), 0755), 0);
  makeLargeDirectory(larger, kLargerDirectory);
  WIN32_FIND_DATAA data;
  HANDLE handle = PortFindFirstFile(larger + "/", "*", FindExSearchNameMatch, &data, nullptr,
                                    FIND_FIRST_EX_LARGE_FETCH, 4);
  for (int i = 0; i < kPastTheFirstBatch; ++i) {
    ASSERT_NE(FindNextFileA(handle, &data), 0);
  }
  EXPECT_EQ(examinerThreads(), 3);
  FindClose(handle);
  EXPECT_EQ(examinerThreads(), 0);
}

// The allocations that the layer makes while `inLayer` is set are counted
// down, and the one that finds the count at 0 fails.
std::atomic<bool> inLayer{false};
std::atomic<long> allocationsLeft{0};

// Memory that runs out within a large fetch, wherever it does, fails that one
// FindNextFileA: the search lets its helper threads go and goes on from the
// same entry, and it yields, and leaves in its memo, what a plain search does.
TEST_F(FindFileTest, ALargeFetchThatRunsOutOfMemoryGoesOnFromTheSameEntry) {
  // Large enough that the memo still grows once the helpers have started.
  makeLargeDirectory(root, 40000);
  const std::vector<std::string> plain = listed(root, "*", FindExSearchNameMatch, 0, 1);
  const std::vector<std::string> subdirectories =
      listed(root, "*", FindExSearchLimitToDirectories, 0, 1);
  allocationFails = [] { return inLayer.load() && allocationsLeft.fetch_sub(1) == 0; };
  long failing = 0;  // the allocation that fails, counted from the first FindNextFileA
  for (;; ++failing) {
    SCOPED_TRACE(failing);
    DirectoryMemo memo;
    WIN32_FIND_DATAA data;
    HANDLE handle = PortFindFirstFile(root + "/", "*", FindExSearchNameMatch, &data, &memo,
                                      FIND_FIRST_EX_LARGE_FETCH, 4);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    std::vector<std::string> found = {described(data)};
    int failures = 0;
    allocationsLeft = failing;
    for (;;) {
      inLayer = true;
      const BOOL more = FindNextFileA(handle, &data);
      const DWORD error = GetLastError();
      inLayer = false;
      if (more != 0) {
        found.push_back(described(data));
        if (failures != 0 && found.size() % 1000 == 0) {
          EXPECT_EQ(examinerThreads(), 0);  // none started again
        }
        continue;
      }
      if (error != ERROR_NOT_ENOUGH_MEMORY) {
        EXPECT_EQ(error, ERROR_NO_MORE_FILES);
        break;
      }
      ++failures;
      EXPECT_EQ(examinerThreads(), 0);
    }
    FindClose(handle);
    if (failures == 0) {
      break;  // past the search's last allocation
    }
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(found, plain);
    ASSERT_TRUE(memo.complete);
    EXPECT_EQ(listed(root, "*", FindExSearchLimitToDirectories, 0, 1, &memo), subdirectories);
  }
  allocationFails = nullptr;
  EXPECT_GT(failing, 10);
}

// A large fetch's helpers have small stacks: all fifteen start within an
// address space that leaves room for a few of the system's default size.
TEST_F(FindFileTest, ALargeFetchStartsItsHelpersInLittleAddressSpace) {
  makeLargeDirectory(root, kLargerDirectory);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Alone in the child: the process's mappings so far, and 48 MiB more.
    std::ifstream status("/proc/self/status");
    std::string line;
    rlim_t mapped = 0;
    while (std::getline(status, line)) {
      if (line.rfind("VmSize:", 0) == 0) {
        mapped = std::stoull(line.substr(7)) * 1024;
      }
    }
    const rlimit limit{mapped + 48 * 1024 * 1024, RLIM_INFINITY};
    if (mapped == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
      _exit(100);
    }
    WIN32_FIND_DATAA data;
    HANDLE handle = PortFindFirstFile(root + "/", "*", FindExSearchNameMatch, &data, nullptr,
                                      FIND_FIRST_EX_LARGE_FETCH, 16);
    for (int i = 0; i < kPastTheFirstBatch && handle != INVALID_HANDLE_VALUE; ++i) {
      FindNextFileA(handle, &data);  // into the large batches
    }
    // Each helper names itself once it runs, which on a loaded machine may
    // come after the batches that started it: give them a while to.
    int threads = examinerThreads();
    for (int i = 0; i < 500 && threads < 15; ++i) {
      usleep(10 * 1000);
      threads = examinerThreads();
    }
    _exit(threads);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 15);
}

// A name that takes MAX_PATH bytes or more is left out, never cut, as no
// record holds it; one byte shorter, it comes whole.
TEST_F(FindFileTest, LeavesOutANameThatNoRecordHolds) {
  DirectoryMemo memo;
  ASSERT_EQ(listed(root, "*", FindExSearchNameMatch, 0, 1, &memo).size(), 52u);
  ASSERT_TRUE(memo.complete);
  // No file system here holds such names: the memo brings them.
  for (const std::size_t length : {MAX_PATH - 1, MAX_PATH, MAX_PATH + 40}) {
    memo.names += std::string(length, 'd');
    memo.names += '\0';
    memo.types.push_back(DT_DIR);
  }
  std::vector<std::string> found;
  for (const std::string& entry : listed(root, "d*", FindExSearchLimitToDirectories, 0, 1, &memo)) {
    found.push_back(entry.substr(0, entry.find(' ')));
  }
  EXPECT_EQ(found, std::vector<std::string>{std::string(MAX_PATH - 1, 'd')});
}

#ifdef DIRPEEK_FAILING_CALLS
// What one search yields, and the error it ended with.
struct Searched {
  std::vector<std::string> names;
  DWORD error;
};

Searched searchAll(const std::string& directory, FINDEX_SEARCH_OPS op, DWORD flags, int examiners,
                   DirectoryMemo* memo = nullptr) {
  failingCalls().readCalls = 0;
  Searched searched{{}, 0};
  WIN32_FIND_DATAA data;
  HANDLE handle = PortFindFirstFile(directory, "*", op, &data, memo, flags, examiners);
  if (handle == INVALID_HANDLE_VALUE) {
    searched.error = GetLastError();
    return searched;
  }
  do {
    searched.names.push_back(data.cFileName);
  } while (FindNextFileA(handle, &data) != 0);
  searched.error = GetLastError();
  FindClose(handle);
  return searched;
}

// Which of a search's `reads` reads of its directory to fail, one at a
// time: every one where each reads a batch (getdents64); where each reads an
// entry (readdir), the first three, the last three (the end among them), and
// some forty spread between them.
std::vector<long> readsToFail(long reads) {
  const long step = reads <= 64 ? 1 : reads / 40 + 1;
  std::vector<long> failing;
  for (long read = 1; read <= reads; ++read) {
    if (read <= 3 || read > reads - 3 || read % step == 0) {
      failing.push_back(read);
    }
  }
  return failing;
}

std::vector<std::string> without(std::vector<std::string> names, const std::string& name) {
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
  return names;
}

// The kinds of search a directory is read by: plain, and large fetches on
// the calling thread alone and on four, each for files and for
// subdirectories.
constexpr struct {
  const char* name;
  FINDEX_SEARCH_OPS op;
  DWORD flags;
  int examiners;
} kSearches[] = {
    {"plain, files", FindExSearchNameMatch, 0, 1},
    {"large fetch on one thread, files", FindExSearchNameMatch, FIND_FIRST_EX_LARGE_FETCH, 1},
    {"large fetch on four threads, files", FindExSearchNameMatch, FIND_FIRST_EX_LARGE_FETCH, 4},
    {"plain, subdirectories", FindExSearchLimitToDirectories, 0, 1},
    {"large fetch on one thread, subdirectories", FindExSearchLimitToDirectories,
     FIND_FIRST_EX_LARGE_FETCH, 1},
    {"large fetch on four threads, subdirectories", FindExSearchLimitToDirectories,
     FIND_FIRST_EX_LARGE_FETCH, 4},
};

// A read of the directory that fails, whichever it is (the first, the first
// of the large ones, one read ahead of the batch being examined, the one
// that would find the end), ends the search with its error after what the
// reads before it yielded, never as if the directory ended there. An entry
// that cannot be examined for an error is left out and fails the search at
// its end, after every other entry; one that is gone or out of access is
// passed over. In
// plain searches and large fetches, on one thread and on several, for files
// and for subdirectories, and for subdirectories from what a search for
// files left in its memo.
TEST_F(FindFileTest, AReadOrAnExaminationThatFailsEndsTheSearchWithItsError) {
  for (int i = 0; i < 12000; ++i) {
    const std::string name = root + "/n" + std::to_string(i);
    if (i % 100 == 7) {
      ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    } else if (i % 100 == 10) {
      ASSERT_EQ(symlink(("n" + std::to_string(i - 3)).c_str(), name.c_str()), 0);
    } else {
      std::ofstream(name) << i;
    }
  }
  const std::string directory = root + "/";
  const std::string examined = "n110";  // a link to a directory
  FailingCalls& calls = failingCalls();
  calls.reset();
  for (const auto& search : kSearches) {
    SCOPED_TRACE(search.name);
    calls.reset();
    const Searched clean = searchAll(directory, search.op, search.flags, search.examiners);
    ASSERT_EQ(clean.error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
    ASSERT_GT(calls.fstatatCalls, 0) << "fstatat is not wrapped";
    const long reads = calls.readCalls;
    ASSERT_GE(reads, 3) << "the reads are not wrapped, or the batches are larger";
    for (const long failing : readsToFail(reads)) {
      SCOPED_TRACE(testing::Message() << "read " << failing << " of " << reads << " fails");
      calls.readFails = failing;
      calls.readError = EIO;
      const Searched broken = searchAll(directory, search.op, search.flags, search.examiners);
      EXPECT_EQ(broken.error, static_cast<DWORD>(ERROR_IO_DEVICE));
      ASSERT_LE(broken.names.size(), clean.names.size());
      EXPECT_TRUE(std::equal(broken.names.begin(), broken.names.end(), clean.names.begin()));
      if (failing > 1) {
        EXPECT_FALSE(broken.names.empty());
      }
    }
    calls.reset();
    for (const auto& [error, told] : {std::pair{EIO, ERROR_IO_DEVICE},
                                      {ENETDOWN, ERROR_UNEXP_NET_ERR},
                                      {ENOENT, ERROR_NO_MORE_FILES},
                                      {EACCES, ERROR_NO_MORE_FILES}}) {
      SCOPED_TRACE(testing::Message() << examined << " cannot be examined: " << error);
      calls.fstatatFails = examined;
      calls.fstatatError = error;
      const Searched failed = searchAll(directory, search.op, search.flags, search.examiners);
      EXPECT_EQ(failed.error, static_cast<DWORD>(told));
      EXPECT_EQ(failed.names, without(clean.names, examined));
    }
    calls.reset();
  }
  // The search for subdirectories from the memo that the search for files
  // filled.
  DirectoryMemo memo;
  const Searched files = searchAll(directory, FindExSearchNameMatch, 0, 1, &memo);
  ASSERT_EQ(files.error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
  calls.fstatatFails = examined;
  calls.fstatatError = EIO;
  const Searched fromMemo = searchAll(directory, FindExSearchLimitToDirectories, 0, 1, &memo);
  calls.reset();
  EXPECT_EQ(fromMemo.error, static_cast<DWORD>(ERROR_IO_DEVICE));
  EXPECT_EQ(fromMemo.names,
            without(searchAll(directory, FindExSearchLimitToDirectories, 0, 1).names, examined));
}

// Where the directory does not give its entries' types (DT_UNKNOWN, as some
// file systems and FUSE servers leave them), each entry is examined for
// them: a link is described by its target, a link to a directory is a
// directory the walk can enter, and every search yields what it yields where
// the types are given. In plain searches and large fetches, on one thread and
// on several, for files and for subdirectories.
TEST_F(FindFileTest, EntriesWhoseTypesTheDirectoryDoesNotGiveAreDescribedAsTheOthers) {
  makeLargeDirectory(root);
  FailingCalls& calls = failingCalls();
  // Each entry's name and attributes, and a file's size and time: what the
  // walk takes of it (a plain directory that was not examined has neither),
  // in the order they come. A hidden entry, which the walk passes over, is
  // left out.
  const auto described = [](const std::string& root, FINDEX_SEARCH_OPS op, DWORD flags,
                            int examiners) {
    std::vector<std::string> found;
    for (const std::string& line : listed(root, "*", op, flags, examiners)) {
      const DWORD attributes = std::stoul(line.substr(line.find(' ') + 1));
      if ((attributes & FILE_ATTRIBUTE_HIDDEN) == 0) {
        found.push_back(attributes == FILE_ATTRIBUTE_DIRECTORY
                            ? line.substr(0, line.find(' ', line.find(' ') + 1))
                            : line);
      }
    }
    return found;
  };
  const std::string linkToDirectory =
      "n110 " + std::to_string(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT) + " ";
  // Its target's size, one byte.
  const std::string linkToFile = "n108 " + std::to_string(FILE_ATTRIBUTE_REPARSE_POINT) + " 1 ";
  for (const auto& search : kSearches) {
    SCOPED_TRACE(search.name);
    calls.reset();
    const std::vector<std::string> typed =
        described(root, search.op, search.flags, search.examiners);
    ASSERT_GT(calls.readCalls, 0) << "the directory read is not wrapped";
    calls.typesUnknown = true;
    const std::vector<std::string> untyped =
        described(root, search.op, search.flags, search.examiners);
    calls.reset();
    EXPECT_EQ(untyped, typed);
    const auto has = [&untyped](const std::string& prefix) {
      return std::any_of(untyped.begin(), untyped.end(),
                         [&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has(linkToDirectory));
    EXPECT_EQ(has(linkToFile), search.op == FindExSearchNameMatch);
  }
}
#endif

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

// The names one search yields; `typed` bytes of the search path are typed text.
std::vector<std::string> names(const std::string& searchPath, std::size_t typed) {
  WIN32_FIND_DATAA data;
  std::vector<std::string> found;
  HANDLE handle =
      PortFindFirstFile(std::string_view(searchPath).substr(0, typed), searchPath.c_str() + typed,
                        FindExSearchNameMatch, &data, nullptr, 0, 1);
  if (handle == INVALID_HANDLE_VALUE) {
    return found;
  }
  do {
    found.push_back(data.cFileName);
  } while (FindNextFileA(handle, &data) != 0);
  FindClose(handle);
  return found;
}

// In typed text '\\' and ':' separate and a drive prefix is dropped; in the
// names the walk found and joined with '/', they are bytes of a name.
TEST_F(FindFileTest, ReadsOnlyTheTypedTextByThePatternRules) {
  for (const char* directory : {"/x:", "/x:/in", "/back\\slash", "/back", "/back/slash"}) {
    ASSERT_EQ(mkdir((root + directory).c_str(), 0755), 0);
  }
  std::ofstream(root + "/x:/in/deep.txt") << 1;
  std::ofstream(root + "/back\\slash/odd.txt") << 2;
  std::ofstream(root + "/back/slash/plain.txt") << 3;
  std::string typed = "C:" + root + "\\";
  EXPECT_EQ(names(typed + "x:/in/*.txt", typed.size()), std::vector<std::string>{"deep.txt"});
  EXPECT_EQ(names(typed + "back\\slash/*.txt", typed.size()), std::vector<std::string>{"odd.txt"});
  // A drive in Windows' namespace where nothing is changed is a drive too.
  const std::string verbatim = "\\\\?\\C:" + root + "\\";
  EXPECT_EQ(names(verbatim + "x:/in/*.txt", verbatim.size()), std::vector<std::string>{"deep.txt"});
  // Typed, the same text names other directories.
  typed += "back\\slash\\";
  EXPECT_EQ(names(typed + "*.txt", typed.size()), std::vector<std::string>{"plain.txt"});
  const HANDLE file = PortCreateFile(root + "/", "x:/in/.");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION information{};
  EXPECT_NE(GetFileInformationByHandle(file, &information), 0);
  struct stat status;
  ASSERT_EQ(stat((root + "/x:/in").c_str(), &status), 0);
  EXPECT_EQ(information.nFileIndexLow, static_cast<DWORD>(status.st_ino));
  CloseHandle(file);
}

// A search for files that its caller gives a memo leaves there what may be a
// subdirectory, once it has read to the end; the search for subdirectories of
// the same directory that follows takes it from there, and sees the directory
// as it was then.
TEST_F(FindFileTest, ASearchForSubdirectoriesTakesWhatTheSearchForFilesLeft) {
  ASSERT_EQ(mkdir((root + "/a").c_str(), 0755), 0);
  ASSERT_EQ(symlink("a", (root + "/to-a").c_str()), 0);
  DirectoryMemo memo;
  const auto search = [&memo](const std::string& path, FINDEX_SEARCH_OPS op, bool toTheEnd) {
    WIN32_FIND_DATAA data;
    std::set<std::string> found;
    HANDLE handle = PortFindFirstFile("", path.c_str(), op, &data, &memo, 0, 1);
    if (handle != INVALID_HANDLE_VALUE) {
      found.insert(data.cFileName);
      while (toTheEnd && FindNextFileA(handle, &data) != 0) {
        found.insert(data.cFileName);
      }
      FindClose(handle);
    }
    return found;
  };
  EXPECT_EQ(search(root + "/f1*", FindExSearchNameMatch, true).size(), 11u);
  ASSERT_EQ(mkdir((root + "/late").c_str(), 0755), 0);
  const std::set<std::string> subdirectories = {".", "..", "a", "to-a"};
  EXPECT_EQ(search(root + "/*", FindExSearchLimitToDirectories, true), subdirectories);
  // Taken once; after that the directory is read again.
  EXPECT_EQ(search(root + "/*", FindExSearchLimitToDirectories, true).count("late"), 1u);
  // Not for another directory, nor after a search for files that ended early.
  search(root + "/f*", FindExSearchNameMatch, true);
  EXPECT_TRUE(search(root + "/a/*", FindExSearchLimitToDirectories, true).count("a") == 0);
  search(root + "/f*", FindExSearchNameMatch, false);
  ASSERT_EQ(rmdir((root + "/late").c_str()), 0);
  EXPECT_EQ(search(root + "/*", FindExSearchLimitToDirectories, true), subdirectories);
}

// Searches given one memo, one after another, take what those before them
// are through with: each yields what a search of its own yields, whatever
// came before it (a directory of many batches, a large fetch, a search that
// found nothing or failed, one that ended early), and holds no descriptor
// once it is closed.
TEST_F(FindFileTest, SearchesGivenOneMemoYieldWhatSearchesOfTheirOwnYield) {
  const std::string large = root + "/large";
  const std::string links = root + "/links";
  ASSERT_EQ(mkdir(large.c_str(), 0755), 0);
  makeLargeDirectory(large);
  ASSERT_EQ(mkdir(links.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/empty").c_str(), 0755), 0);
  ASSERT_EQ(symlink("loop", (links + "/loop").c_str()), 0);
  ASSERT_EQ(symlink("..", (links + "/up").c_str()), 0);
  std::ofstream(links + "/kept") << 1;
  const struct {
    std::string directory;
    const char* component;
    FINDEX_SEARCH_OPS op;
    DWORD flags;
    int examiners;
  } searches[] = {
      {large, "*", FindExSearchNameMatch, 0, 1},
      {large, "*", FindExSearchLimitToDirectories, 0, 1},
      {root, "f1*", FindExSearchNameMatch, 0, 1},
      {links, "*", FindExSearchNameMatch, 0, 1},
      {links, "*", FindExSearchLimitToDirectories, 0, 1},
      {root, "*", FindExSearchNameMatch, 0, 1},
      {root, "*", FindExSearchLimitToDirectories, 0, 1},
      {root + "/empty", "*.x", FindExSearchNameMatch, 0, 1},
      {large, "n1*", FindExSearchNameMatch, FIND_FIRST_EX_LARGE_FETCH, 4},
      {root, "*", FindExSearchNameMatch, 0, 1},
      {root + "/none", "*", FindExSearchNameMatch, 0, 1},
      {root, "*", FindExSearchLimitToDirectories, 0, 1},
  };
  const auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
  };
  const auto before = openDescriptors();
  DirectoryMemo memo;
  struct Yielded {
    std::vector<std::string> entries;
    DWORD error;
  };
  const auto searchWith = [](const auto& search, DirectoryMemo* given) {
    Yielded searched{{}, 0};
    WIN32_FIND_DATAA data;
    HANDLE handle = PortFindFirstFile(search.directory + "/", search.component, search.op, &data,
                                      given, search.flags, search.examiners);
    if (handle != INVALID_HANDLE_VALUE) {
      do {
        searched.entries.push_back(described(data));
      } while (FindNextFileA(handle, &data) != 0);
      FindClose(handle);
    }
    searched.error = GetLastError();
    return searched;
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& search : searches) {
      SCOPED_TRACE(search.directory + "/" + search.component);
      const Yielded own = searchWith(search, nullptr);
      const Yielded given = searchWith(search, &memo);
      EXPECT_EQ(given.entries, own.entries);
      EXPECT_EQ(given.error, own.error);
      EXPECT_EQ(openDescriptors(), before);
    }
    // One that ends early, its reader still open.
    WIN32_FIND_DATAA data;
    HANDLE handle = PortFindFirstFile(large + "/", "*", FindExSearchNameMatch, &data, &memo, 0, 1);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FindClose(handle);
  }
}

// What a memo keeps of the searches it was given, once they are through, is
// at most what a plain search of a plain directory takes: neither a large
// fetch's batches, eight times a plain one's, nor the entries of a directory
// of many subdirectories stay behind, beside every later search of the
// thread. (Measured by the C library's count of the memory in use, which a
// sanitizer's allocator leaves at 0, and which only glibc gives.)
TEST_F(FindFileTest, AMemoKeepsNothingOfALargeSearch) {
#ifdef __GLIBC__
  makeLargeDirectory(root);
  const std::string many = root + "/many";
  ASSERT_EQ(mkdir(many.c_str(), 0755), 0);
  for (int i = 0; i < 5000; ++i) {
    std::string name = many + "/subdirectory-with-a-name-of-some-length-";
    name += std::to_string(i);
    ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
  }
  const auto inUse = [] {
    const struct mallinfo2 counted = mallinfo2();
    return static_cast<long>(counted.uordblks + counted.hblkhd);
  };
  DirectoryMemo memo;
  const auto searchToTheEnd = [&memo](const std::string& directory, FINDEX_SEARCH_OPS op,
                                      DWORD flags) {
    WIN32_FIND_DATAA data;
    HANDLE handle = PortFindFirstFile(directory + "/", "*", op, &data, &memo, flags, 1);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    int entries = 1;
    while (FindNextFileA(handle, &data) != 0) {
      ++entries;
    }
    EXPECT_GT(entries, 5000);
    FindClose(handle);
  };
  searchToTheEnd(root, FindExSearchNameMatch, 0);  // what a plain search leaves
  const long before = inUse();
  searchToTheEnd(root, FindExSearchNameMatch, FIND_FIRST_EX_LARGE_FETCH);
  EXPECT_LT(inUse() - before, 64 * 1024) << "after a large fetch";
  // A directory's match, which fills the memo, then its descent, which takes it.
  searchToTheEnd(many, FindExSearchNameMatch, 0);
  searchToTheEnd(many, FindExSearchLimitToDirectories, 0);
  EXPECT_LT(inUse() - before, 64 * 1024) << "after many subdirectories";
#else
  GTEST_SKIP() << "the C library gives no count of the memory in use";
#endif
}

}  // namespace
