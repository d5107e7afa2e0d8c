// The least work a listing of one huge directory needs on every CPU, for
// comparison with dirpeek there: floor.cc's calls and parallel_floor.cc's
// rows, in no order. Lists the visible entries of the current directory that
// are not directories, as dirpeek '*' does.
//
// It reads every name of the directory first, with getdents64 on one thread
// (names that begin with '.' and directory entries are left out), then stats
// them on one thread per CPU that the process may run on
// (sched_getaffinity; -j N asks for N), each taking the next run of names
// from a shared counter. A link and an entry of unknown type, as every plain
// entry, get one fstatat that follows links; what it finds is what counts,
// and a directory it finds is left out. A row is "path size mtime" as in
// parallel_floor.cc, formatted into a 64 KiB block per thread and written with
// write(2), under a lock, when the next row does not fit and at the end.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kEntryBuffer = 256 * 1024;
constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kRun = 256;  // names a thread takes at a time

std::mutex outputLock;

struct Names {
  std::string text;                 // NUL-terminated names, one after the other
  std::vector<std::size_t> starts;  // of each name in text
};

Names readNames(int fd) {
  Names names;
  const auto buffer = std::make_unique<char[]>(kEntryBuffer);
  for (;;) {
    const ssize_t read = getdents64(fd, buffer.get(), kEntryBuffer);
    if (read <= 0) {
      break;
    }
    for (ssize_t at = 0; at < read;) {
      const auto* record = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
      at += record->d_reclen;
      if (record->d_name[0] == '.' || record->d_type == DT_DIR) {
        continue;
      }
      names.starts.push_back(names.text.size());
      names.text.append(record->d_name, std::strlen(record->d_name) + 1);
    }
  }
  return names;
}

void flush(const char* block, std::size_t used) {
  const std::lock_guard<std::mutex> lock(outputLock);
  for (std::size_t done = 0; done < used;) {
    const ssize_t written = write(STDOUT_FILENO, block + done, used - done);
    if (written <= 0) {
      std::exit(2);
    }
    done += static_cast<std::size_t>(written);
  }
}

void stat(int fd, const Names& names, std::atomic<std::size_t>& next) {
  const auto block = std::make_unique<char[]>(kBlock);
  std::size_t used = 0;
  for (;;) {
    const std::size_t first = next.fetch_add(kRun);
    if (first >= names.starts.size()) {
      break;
    }
    const std::size_t end = std::min(first + kRun, names.starts.size());
    for (std::size_t i = first; i < end; ++i) {
      const char* name = names.text.data() + names.starts[i];
      struct stat status;
      if (fstatat(fd, name, &status, 0) != 0 || S_ISDIR(status.st_mode)) {
        continue;
      }
      if (kBlock - used < std::strlen(name) + 64) {
        flush(block.get(), used);
        used = 0;
      }
      const int length = std::snprintf(
          block.get() + used, kBlock - used, "%-32s %10lld \t%lld.%03d\n", name,
          static_cast<long long>(status.st_size), static_cast<long long>(status.st_mtim.tv_sec),
          static_cast<int>(status.st_mtim.tv_nsec / 1000000));
      used += static_cast<std::size_t>(length);
    }
  }
  flush(block.get(), used);
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 0;
  if (argc == 3 && std::strcmp(argv[1], "-j") == 0) {
    threads = std::atoi(argv[2]);
  } else {
    cpu_set_t cpus;
    threads = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  }
  if (threads < 1) {
    threads = 1;
  }
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(".");
    return 2;
  }
  const Names names = readNames(fd);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> others;
  for (int i = 1; i < threads; ++i) {
    others.emplace_back([&] { stat(fd, names, next); });
  }
  stat(fd, names, next);
  for (std::thread& thread : others) {
    thread.join();
  }
  close(fd);
  return 0;
}
