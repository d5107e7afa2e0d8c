#include "test_support/fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

Target& mutableTarget() {
  static Target value;
  return value;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

const Target& target() {
  return mutableTarget();
}

const char* whyNoUnprivilegedRun() {
  if (target().windows) {
    return "Wine would need a prefix of the unprivileged user's own";
  }
  if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) {
    return "running as root without setpriv: every directory is readable";
  }
  return nullptr;
}

namespace {

Result run(std::vector<std::string> argv, const std::string& directory, const RunOptions& options) {
  char outputs[] = "/tmp/dirpeek-run-XXXXXX";
  const std::string scratch = mkdtemp(outputs);
  const std::string outPath = scratch + "/out";
  const std::string errPath = scratch + "/err";
  if (options.unprivileged && geteuid() == 0) {
    // Root reads every directory; nobody does not.
    chmod(scratch.c_str(), 0777);
    argv.insert(argv.begin(),
                {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
  }

  std::vector<char*> pointers;
  for (std::string& a : argv) {
    pointers.push_back(a.data());
  }
  pointers.push_back(nullptr);

  // The terminal's far end is held here too, so that it stays open until
  // everything written to it has been read.
  int terminal = -1;
  int terminalEnd = -1;
  if (options.terminal != RunOptions::Terminal::None) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0 ||
        (terminalEnd = open(ptsname(terminal), O_RDWR | O_NOCTTY)) < 0) {
      ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
      if (terminal >= 0) {
        close(terminal);
      }
      std::filesystem::remove_all(scratch);
      return Result{};
    }
    termios raw;
    tcgetattr(terminalEnd, &raw);
    cfmakeraw(&raw);
    tcsetattr(terminalEnd, TCSANOW, &raw);
  }
  int firstLine[2] = {-1, -1};
  if (options.output == RunOptions::Output::FirstLine && pipe(firstLine) != 0) {
    ADD_FAILURE() << "no pipe";
    std::filesystem::remove_all(scratch);
    return Result{};
  }
  const pid_t child = fork();
  if (child == 0) {
    // Output goes to files, never to a pipe that is waited on: Wine's helper
    // processes would keep it open after dirpeek has ended.
    int out = -1;
    int pipeEnds[2];
    switch (options.output) {
      case RunOptions::Output::File:
        out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        break;
      case RunOptions::Output::Full:
        out = open("/dev/full", O_WRONLY);
        break;
      case RunOptions::Output::BrokenPipe:
        if (pipe(pipeEnds) == 0) {
          close(pipeEnds[0]);
          out = pipeEnds[1];
        }
        break;
      case RunOptions::Output::FirstLine:
        close(firstLine[0]);
        out = firstLine[1];
        break;
      case RunOptions::Output::Closed:
        break;
    }
    if (options.terminal == RunOptions::Terminal::Output) {
      out = terminalEnd;
    }
    const int in = open("/dev/null", O_RDONLY);
    const int err = options.terminal == RunOptions::Terminal::Errors
                        ? terminalEnd
                        : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(err, 2) < 0 ||
        (out >= 0 ? dup2(out, 1) < 0 : options.output != RunOptions::Output::Closed) ||
        chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    // Only the standard streams stay open, those of the tests and of CTest
    // closed, so that a descriptor limit is the program's to use.
    closefrom(3);
    if (options.output == RunOptions::Output::Closed) {
      close(1);
    }
    if (options.fileSizeLimit != 0) {
      // Ignored, the signal makes writing past the limit fail instead.
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.descriptorLimit != 0) {
      const struct rlimit limit = {options.descriptorLimit, options.descriptorLimit};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (options.stackLimit != 0) {
      const struct rlimit limit = {options.stackLimit, options.stackLimit};
      setrlimit(RLIMIT_STACK, &limit);
    }
    if (options.dataLimit != 0) {
      const struct rlimit limit = {options.dataLimit, options.dataLimit};
      setrlimit(RLIMIT_DATA, &limit);
    }
    if (target().oneCpu || options.oneCpu) {
      // The first CPU this process may run on, as `taskset -c` would pin it.
      cpu_set_t allowed;
      if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
          if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            break;
          }
        }
      }
    }
    signal(SIGPIPE, SIG_DFL);
    if (options.output == RunOptions::Output::BrokenPipe) {
      // Nobody waits on a pipe whose reader has gone, so Wine's runner
      // (cmake/wine-run.sh) hands it to the program as it is.
      setenv("DIRPEEK_WINE_PIPE_AS_IS", "1", 1);
    }
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    for (const std::string& assignment : options.environment) {
      putenv(strdup(assignment.c_str()));
    }
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  Result result;
  if (options.output == RunOptions::Output::FirstLine) {
    close(firstLine[1]);
    char c;
    while (read(firstLine[0], &c, 1) == 1) {
      result.out += c;
      if (c == '\n') {
        break;
      }
    }
    close(firstLine[0]);
  }
  std::string shown;  // what reached the terminal
  int status = 0;
  if (terminal >= 0) {
    // Read as it comes, so that the program never waits on a full terminal,
    // until it has ended and nothing more comes: the terminal passes on what
    // was written to it a moment later.
    for (bool ended = false;;) {
      pollfd ready{terminal, POLLIN, 0};
      if (poll(&ready, 1, ended ? 200 : 50) > 0) {
        char buffer[4096];
        const ssize_t length = read(terminal, buffer, sizeof buffer);
        if (length > 0) {
          shown.append(buffer, static_cast<std::size_t>(length));
          continue;
        }
      }
      if (ended) {
        break;
      }
      ended = waitpid(child, &status, WNOHANG) == child;
    }
    close(terminalEnd);
    close(terminal);
  } else {
    waitpid(child, &status, 0);
  }
  if (options.output != RunOptions::Output::FirstLine) {
    result.out = options.terminal == RunOptions::Terminal::Output ? shown : readFile(outPath);
  }
  result.err = options.terminal == RunOptions::Terminal::Errors ? shown : readFile(errPath);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::filesystem::remove_all(scratch);
  return result;
}

}  // namespace

Result runDirpeek(const std::vector<std::string>& args, const std::string& directory,
                  const RunOptions& options) {
  std::vector<std::string> argv = target().runner;
  argv.push_back(target().program);
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, directory, options);
}

Result runDirpeek(const std::vector<std::string>& args, const std::string& directory,
                  const std::vector<std::string>& environment) {
  RunOptions options;
  options.environment = environment;
  return runDirpeek(args, directory, options);
}

Result runOnWow64(const std::vector<std::string>& command, const std::string& directory) {
  std::vector<std::string> argv = target().runner;
  argv.push_back("--win64");
  argv.insert(argv.end(), command.begin(), command.end());
  return run(argv, directory, RunOptions{});
}

Result runDirpeekOnWow64(const std::vector<std::string>& args, const std::string& directory) {
  std::vector<std::string> command = {target().program};
  command.insert(command.end(), args.begin(), args.end());
  return runOnWow64(command, directory);
}

Result runPosixDirpeek(const std::vector<std::string>& args, const std::string& directory,
                       const std::vector<std::string>& environment) {
  std::vector<std::string> argv = {target().posixProgram};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.environment = environment;
  return run(argv, directory, options);
}

Result runSystemCodePageDirpeek(const std::vector<std::string>& args, const std::string& directory,
                                const std::vector<std::string>& environment) {
  std::vector<std::string> argv = target().runner;
  argv.push_back(target().systemCodePageProgram);
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.environment = environment;
  return run(argv, directory, options);
}

Tree::Tree() {
  char name[] = "/tmp/dirpeek-tree-XXXXXX";
  root = mkdtemp(name);
  chmod(root.c_str(), 0755);  // open to an unprivileged run too
}

Tree::~Tree() {
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

void Tree::file(const std::string& relative, std::int64_t size, std::int64_t seconds,
                long nanoseconds) {
  const std::string path = at(relative);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(ftruncate(fd, size), 0);  // sparse: large sizes cost no disk
  const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(futimens(fd, times), 0);
  close(fd);
}

void Tree::directory(const std::string& relative) {
  std::filesystem::create_directories(at(relative));
}

void Tree::symlink(const std::string& relative, const std::string& linkTarget) {
  std::filesystem::create_directories(std::filesystem::path(at(relative)).parent_path());
  ASSERT_EQ(::symlink(linkTarget.c_str(), at(relative).c_str()), 0);
}

std::string Tree::absolute(const std::string& relative) const {
  std::string text = target().drive + ":" + at(relative);
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::string row(const std::string& path, long long size, const std::string& time) {
  char text[512];
  std::snprintf(text, sizeof text, "%-32s %10lld \t%s", path.c_str(), size, time.c_str());
  return text + target().lineEnd;
}

std::string repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) {
    result += text;
  }
  return result;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    end = end == std::string::npos ? text.size() : end + 1;
    result.push_back(text.substr(begin, end - begin));
    begin = end;
  }
  return result;
}

std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> result = lines(text);
  std::sort(result.begin(), result.end());
  return result;
}

std::vector<std::string> orderedNames(const std::string& directory) {
  std::vector<std::string> names;
  DIR* d = opendir(directory.c_str());
  if (d == nullptr) {
    return names;
  }
  while (const dirent* entry = readdir(d)) {
    names.push_back(entry->d_name);
  }
  closedir(d);
  if (target().windows) {
    // Wine yields a directory's entries sorted by name, regardless of case.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
  }
  return names;
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  Target& t = mutableTarget();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--program=", 0) == 0) {
      t.program = arg.substr(10);
    } else if (arg.rfind("--posix-program=", 0) == 0) {
      t.posixProgram = arg.substr(16);
    } else if (arg.rfind("--system-code-page-program=", 0) == 0) {
      t.systemCodePageProgram = arg.substr(27);
    } else if (arg == "--one-cpu") {
      t.oneCpu = true;
    } else if (arg.rfind("--runner=", 0) == 0) {
      t.runner.push_back(arg.substr(9));
      t.windows = true;
      t.lineEnd = "\r\n";
      t.drive = "Z";  // Wine's drive for the Unix root, and the drive of its working directory
    }
  }
  if (t.program.empty() && !GTEST_FLAG_GET(list_tests)) {
    std::fprintf(stderr, "usage: %s --program=DIRPEEK [--runner=WINE-WRAPPER]\n", argv[0]);
    return 2;
  }
  return RUN_ALL_TESTS();
}
