#include "test_support/failing_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

FailingCalls& failingCalls() {
  static FailingCalls calls;
  return calls;
}

extern "C" {

ssize_t __real_getdents64(int fd, void* buffer, size_t length);
dirent* __real_readdir(DIR* stream);
int __real_fstatat(int fd, const char* path, struct stat* status, int flags);

ssize_t __wrap_getdents64(int fd, void* buffer, size_t length) {
  FailingCalls& calls = failingCalls();
  if (++calls.readCalls == calls.readFails && calls.readError != 0) {
    errno = calls.readError;
    return -1;
  }
  const ssize_t read = __real_getdents64(fd, buffer, length);
  if (calls.typesUnknown) {
    for (ssize_t at = 0; at < read;) {
      auto* record = reinterpret_cast<struct dirent64*>(static_cast<char*>(buffer) + at);
      record->d_type = DT_UNKNOWN;
      at += record->d_reclen;
    }
  }
  return read;
}

dirent* __wrap_readdir(DIR* stream) {
  FailingCalls& calls = failingCalls();
  if (++calls.readCalls == calls.readFails && calls.readError != 0) {
    errno = calls.readError;
    return nullptr;
  }
  dirent* const entry = __real_readdir(stream);
  if (entry != nullptr && calls.typesUnknown) {
    entry->d_type = DT_UNKNOWN;
  }
  return entry;
}

int __wrap_fstatat(int fd, const char* path, struct stat* status, int flags) {
  FailingCalls& calls = failingCalls();
  ++calls.fstatatCalls;
  if (calls.fstatatError != 0 && calls.fstatatFails == path) {
    errno = calls.fstatatError;
    return -1;
  }
  return __real_fstatat(fd, path, status, flags);
}

}  // extern "C"
