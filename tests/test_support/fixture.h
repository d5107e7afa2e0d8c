// Fixture trees on disk and runs of the built dirpeek on them.
#ifndef DIRPEEK_TESTS_TEST_SUPPORT_FIXTURE_H_
#define DIRPEEK_TESTS_TEST_SUPPORT_FIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

// What differs between the program's platforms, stated once.
struct Target {
  std::string program;              // --program=PATH
  std::vector<std::string> runner;  // --runner=PATH, for dirpeek.exe under Wine
  bool windows = false;
  std::string lineEnd = "\n";  // CR LF on Windows, from the C runtime's text mode
  std::string drive = "C";     // a drive letter that names the root, and the current directory
  std::string posixProgram;    // --posix-program=PATH, the port to compare with
  bool oneCpu = false;         // --one-cpu: the program may run on one CPU only
  // --system-code-page-program=PATH: dirpeek.exe without the UTF-8 code page
  // of its manifest, as Windows before 10 version 1903 runs it.
  std::string systemCodePageProgram;
};
const Target& target();

struct Result {
  std::string out;
  std::string err;
  int status = -1;
};

struct RunOptions {
  std::vector<std::string> environment;  // "NAME=value" entries
  // Where standard output goes: a file that is read back, /dev/full, a pipe
  // nobody reads, a pipe whose reader takes the first line and goes away (the
  // line is the output), or nowhere (closed).
  enum class Output { File, Full, BrokenPipe, FirstLine, Closed } output = Output::File;
  // Bytes of data (heap and other private, writable memory) the program may
  // use, past which allocating fails; 0 for no limit.
  std::size_t dataLimit = 0;
  // Bytes the output file may grow to, past which writing it fails ("File too
  // large"); 0 for no limit.
  std::size_t fileSizeLimit = 0;
  // Descriptors the program may have open, and bytes of its stack; 0 for
  // no limit.
  std::size_t descriptorLimit = 0;
  std::size_t stackLimit = 0;
  bool unprivileged = false;  // run as nobody when the tests run as root
  bool oneCpu = false;        // on one CPU only, as --one-cpu runs every test
  // Which standard stream is a terminal, the other being a file: a
  // pseudo-terminal in raw mode, so that what the program writes to it comes
  // back byte for byte, as Result::out or Result::err.
  enum class Terminal { None, Output, Errors } terminal = Terminal::None;
};

// Why a test of unreadable directories cannot run here, or null when it can:
// RunOptions::unprivileged needs the POSIX port, and setpriv when the tests
// run as root.
const char* whyNoUnprivilegedRun();

// Runs dirpeek with `args` in `directory`, with TZ=UTC and LC_ALL=C unless
// the environment given says otherwise.
Result runDirpeek(const std::vector<std::string>& args, const std::string& directory,
                  const RunOptions& options);
Result runDirpeek(const std::vector<std::string>& args, const std::string& directory,
                  const std::vector<std::string>& environment = {});
// The same under Wine's 64-bit prefix (the runner's --win64), where a 32-bit
// program runs as on 64-bit Windows; and any other program of Wine's there.
Result runDirpeekOnWow64(const std::vector<std::string>& args, const std::string& directory);
Result runOnWow64(const std::vector<std::string>& command, const std::string& directory);
// The same with the POSIX port that --posix-program names.
Result runPosixDirpeek(const std::vector<std::string>& args, const std::string& directory,
                       const std::vector<std::string>& environment = {});
// The same with the program that --system-code-page-program names, under the
// runner.
Result runSystemCodePageDirpeek(const std::vector<std::string>& args, const std::string& directory,
                                const std::vector<std::string>& environment = {});

// 2024-03-07 09:05:03.250 UTC, the modification time of every fixture file
// unless one is given.
constexpr std::int64_t kDefaultSeconds = 1709802303;
constexpr long kDefaultNanoseconds = 250000000;
constexpr const char* kDefaultTime = "2024-03-07  9:05:03.250";

// A temporary directory, removed with all it holds at the end of the test.
struct Tree {
  std::string root;

  Tree();
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Parent directories are made as needed.
  void file(const std::string& relative, std::int64_t size = 0,
            std::int64_t seconds = kDefaultSeconds, long nanoseconds = kDefaultNanoseconds);
  void directory(const std::string& relative);
  void symlink(const std::string& relative, const std::string& target);
  std::string at(const std::string& relative) const { return root + "/" + relative; }
  // `relative` as the target's absolute pattern text: drive, then '\' throughout.
  std::string absolute(const std::string& relative) const;
};

// One row as dirpeek prints it, with the target's line end.
std::string row(const std::string& path, long long size, const std::string& time = kDefaultTime);

// `text`, `times` times over.
std::string repeat(const std::string& text, int times);

// The lines of `text` in sorted order, line ends kept.
std::vector<std::string> sortedLines(const std::string& text);
std::vector<std::string> lines(const std::string& text);

// The names in `directory` in the order the target's find-file calls yield them.
std::vector<std::string> orderedNames(const std::string& directory);

#endif  // DIRPEEK_TESTS_TEST_SUPPORT_FIXTURE_H_
