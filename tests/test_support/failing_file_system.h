// A file system of the test's own that fails, mounted through the kernel's
// FUSE device and served on a thread of the test process, as a share whose
// server goes wrong would fail. Its tree, every file dated kDefaultSeconds:
//
//   a.txt                 1 byte
//   good/g.txt            2 bytes
//   bad/b000.txt ...      3 bytes each, 300 of them; reading the directory
//   bad/b299.txt          fails with EIO after its first 100 entries
//   dead/                 cannot be opened: EIO
//   z/z.txt               4 bytes
//   sick/s1.txt           5 bytes
//   sick/s2.txt           cannot be looked up: EIO
//   sick/s3.txt           5 bytes
//   large/l0000.txt ...   6 bytes each, 3000 of them, enough for large
//   large/l2999.txt       fetches; reading the directory fails with EIO
//                         after its first 2000 entries
//   crowd/c0000.txt ...   7 bytes each, 3000 of them, of which
//   crowd/c2999.txt       crowd/c1500.txt cannot be looked up: EIO
//   links/l.txt           8 bytes
//   links/broken          a symbolic link that cannot be looked up: EIO
//   denied/locked.txt     cannot be looked up: EACCES, as SELinux and FUSE
//                         file systems may refuse a file in a readable directory
//   denied/sub/in.txt     9 bytes
#ifndef DIRPEEK_TESTS_TEST_SUPPORT_FAILING_FILE_SYSTEM_H_
#define DIRPEEK_TESTS_TEST_SUPPORT_FAILING_FILE_SYSTEM_H_

#include <atomic>
#include <string>
#include <thread>

struct FailingFileSystem {
  static constexpr int kBadEntries = 300;
  static constexpr int kBadEntriesRead = 100;
  static constexpr int kLargeEntries = 3000;
  static constexpr int kLargeEntriesRead = 2000;
  static constexpr int kCrowdEntries = 3000;
  static constexpr int kCrowdSick = 1500;

  // Mounts it on the directory `mountPoint`, which must exist.
  explicit FailingFileSystem(const std::string& mountPoint);
  ~FailingFileSystem();
  FailingFileSystem(const FailingFileSystem&) = delete;
  FailingFileSystem& operator=(const FailingFileSystem&) = delete;

  // Why it could not be mounted here (no FUSE device, no right to mount), or
  // null once it is.
  const char* whyNot() const { return why.empty() ? nullptr : why.c_str(); }
  // Whether a test that mounts it must fail rather than skip where it cannot
  // be mounted: so where DIRPEEK_REQUIRE_FUSE is set to anything but 0, as
  // scripts/test-all.sh sets it.
  static bool required();

  std::string mountPoint;
  std::string why;
  int device = -1;
  bool mounted = false;
  std::atomic<bool> stopping{false};
  std::thread server;
};

#endif  // DIRPEEK_TESTS_TEST_SUPPORT_FAILING_FILE_SYSTEM_H_
