// The least work an unordered listing needs on every CPU, for comparison with
// dirpeek run on many: floor.cc's calls and rows, with no order. Lists the
// visible files below the current directory; with an argument SUFFIX, only
// names that end in it (regardless of ASCII case), as floor.cc does.
//
// One thread per CPU that the process may run on (sched_getaffinity; -j N
// asks for N) takes directories from one shared stack. For a directory it
// makes one openat, of the directory's whole path from the current directory,
// and reads it with getdents64. Names that begin with '.' are skipped. A
// directory entry is a subdirectory and is never stat'ed. A link, an entry of
// unknown type and a regular file with a wanted name get one fstatat that
// follows links; the other kinds (devices, pipes, sockets) are left out without
// a call, as floor.cc leaves them.
//
// Links, as in floor.cc: what the fstatat finds is what counts. A link that
// leads to a directory is pushed as a directory and its files are listed under
// the link's path; one that leads to a file is listed with that file's size and
// time; a dangling one (its fstatat fails) is left out. There is no loop check:
// a link that leads back is walked again, and the walk ends only because the
// kernel refuses to open a path through more than 40 links, or longer than
// PATH_MAX. The trees of the benchmark have neither such a link nor a dangling
// one, and there this lists the paths that floor.cc and dirpeek '**' list.
//
// A row is "path size mtime", the time as seconds since 1970 and milliseconds
// (no local time), formatted with snprintf into a 64 KiB block per thread,
// which is written with write(2), under a lock, when the next row does not fit
// and at the end. A directory's rows keep the order getdents64 gives them, but
// another thread's block may come between them; directories come in no order.
//
// Subdirectories found in a directory are kept by its thread, which goes on
// with the last of them and pushes the others when it is done, or as soon as it
// sees a thread idle. An idle thread waits on a condition variable. The walk
// ends when the stack is empty and no thread is reading a directory.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kEntryBuffer = 64 * 1024;
constexpr std::size_t kBlock = 64 * 1024;

// The directories not yet taken, as paths relative to the current directory
// that end in '/' (the top is the empty path), and who is reading.
std::mutex stackLock;
std::condition_variable stackChanged;
std::vector<std::string> stack;
int reading = 0;              // threads with a directory in hand
std::atomic<int> waiting{0};  // threads waiting for one; changed under stackLock
bool finished = false;

std::mutex outputLock;

const char* suffix = nullptr;
std::size_t suffixLength = 0;

bool wanted(const char* name) {
  if (suffix == nullptr) {
    return true;
  }
  const std::size_t length = std::strlen(name);
  return length >= suffixLength && strcasecmp(name + length - suffixLength, suffix) == 0;
}

class Walker {
 public:
  Walker() : entries_(new char[kEntryBuffer]), block_(new char[kBlock]) {}

  void run() {
    std::string directory;
    bool holding = false;  // whether this thread counts in `reading`
    while (take(directory, holding)) {
      holding = true;
      for (;;) {
        read(directory);
        if (found_.empty()) {
          break;
        }
        directory = std::move(found_.back());
        found_.pop_back();
        if (!found_.empty()) {
          give();
        }
      }
    }
    flush();
  }

 private:
  // Takes the next directory from the stack, waiting while others still read
  // and may push more. False when the walk is over.
  static bool take(std::string& directory, bool holding) {
    std::unique_lock<std::mutex> lock(stackLock);
    if (holding) {
      --reading;
    }
    while (stack.empty() && reading > 0 && !finished) {
      waiting.fetch_add(1, std::memory_order_relaxed);
      stackChanged.wait(lock);
      waiting.fetch_sub(1, std::memory_order_relaxed);
    }
    if (stack.empty()) {
      if (!finished) {
        finished = true;
        lock.unlock();
        stackChanged.notify_all();
      }
      return false;
    }
    directory = std::move(stack.back());
    stack.pop_back();
    ++reading;
    return true;
  }

  // Pushes the subdirectories found so far and wakes as many idle threads.
  void give() {
    const std::size_t count = found_.size();
    int idle;
    {
      std::lock_guard<std::mutex> lock(stackLock);
      for (std::string& path : found_) {
        stack.push_back(std::move(path));
      }
      idle = waiting.load(std::memory_order_relaxed);
    }
    found_.clear();
    for (std::size_t i = 0; i < count && static_cast<int>(i) < idle; ++i) {
      stackChanged.notify_one();
    }
  }

  void read(const std::string& directory) {
    const int fd = openat(AT_FDCWD, directory.empty() ? "." : directory.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      return;
    }
    path_.assign(directory);
    const std::size_t prefix = path_.size();
    for (;;) {
      const ssize_t length = getdents64(fd, entries_.get(), kEntryBuffer);
      if (length <= 0) {
        break;
      }
      for (ssize_t offset = 0; offset < length;) {
        const auto* entry = reinterpret_cast<const dirent64*>(entries_.get() + offset);
        offset += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.') {
          continue;
        }
        const unsigned char type = entry->d_type;
        if (type == DT_DIR) {
          subdirectory(prefix, name);
          continue;
        }
        if (type != DT_LNK && type != DT_UNKNOWN && (type != DT_REG || !wanted(name))) {
          continue;
        }
        struct stat status;
        if (fstatat(fd, name, &status, 0) != 0) {
          continue;
        }
        if (S_ISDIR(status.st_mode)) {
          subdirectory(prefix, name);
          continue;
        }
        if (type != DT_REG && !wanted(name)) {
          continue;
        }
        path_.resize(prefix);
        path_.append(name);
        row(status);
      }
      if (!found_.empty() && waiting.load(std::memory_order_relaxed) > 0) {
        give();
      }
    }
    close(fd);
  }

  void subdirectory(std::size_t prefix, const char* name) {
    path_.resize(prefix);
    path_.append(name);
    path_.push_back('/');
    found_.push_back(path_);
  }

  void row(const struct stat& status) {
    for (;;) {
      const std::size_t room = kBlock - used_;
      const int length = std::snprintf(block_.get() + used_, room, "%-32s %10lld \t%lld.%03d\n",
                                       path_.c_str(), static_cast<long long>(status.st_size),
                                       static_cast<long long>(status.st_mtim.tv_sec),
                                       static_cast<int>(status.st_mtim.tv_nsec / 1000000));
      if (length < 0) {
        return;
      }
      if (static_cast<std::size_t>(length) < room) {
        used_ += length;
        return;
      }
      if (used_ == 0) {
        return;  // longer than a block: cannot happen for a path that opens
      }
      flush();
    }
  }

  void flush() {
    std::lock_guard<std::mutex> lock(outputLock);
    const char* data = block_.get();
    std::size_t left = used_;
    while (left > 0) {
      const ssize_t written = write(STDOUT_FILENO, data, left);
      if (written < 0) {
        std::perror("write");
        _exit(2);
      }
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    used_ = 0;
  }

  std::unique_ptr<char[]> entries_;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
  std::string path_;
  std::vector<std::string> found_;
};

int cpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  return CPU_COUNT(&set);
}

}  // namespace

int main(int argc, char** argv) {
  int threads = cpus();
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-' && suffix == nullptr) {
      suffix = argv[i];
      suffixLength = std::strlen(suffix);
      continue;
    }
    const char* count = nullptr;
    if (std::strcmp(argv[i], "-j") == 0 && i + 1 < argc) {
      count = argv[++i];
    } else if (std::strncmp(argv[i], "-j", 2) == 0 && argv[i][2] != '\0') {
      count = argv[i] + 2;
    }
    if (count == nullptr || std::atoi(count) < 1) {
      std::fprintf(stderr, "usage: %s [-j THREADS] [SUFFIX]\n", argv[0]);
      return 1;
    }
    threads = std::atoi(count);
  }
  if (threads < 1) {
    threads = 1;
  }
  stack.emplace_back();
  std::vector<std::thread> others;
  for (int i = 1; i < threads; ++i) {
    others.emplace_back([] { Walker().run(); });
  }
  Walker().run();
  for (std::thread& thread : others) {
    thread.join();
  }
  return 0;
}
