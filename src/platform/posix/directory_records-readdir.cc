// The directory's records as readdir gives them (every POSIX system), each
// packed into the buffer as its type and its NUL-terminated name.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/directory_records.h"

namespace {

// The most a record takes: its type, the longest name and its NUL.
constexpr std::size_t kLongest = 1 + sizeof(dirent::d_name) + 1;

}  // namespace

int openRecords(const char* path, DirectoryRecords* records) {
  records->fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (records->fd < 0) {
    return errno;
  }
  records->stream = fdopendir(records->fd);
  return records->stream == nullptr ? errno : 0;
}

// As many records as surely fit. A readdir that fails after some records
// fails the next read.
ssize_t readRecords(DirectoryRecords* records, char* buffer, std::size_t size) {
  if (records->deferredError != 0) {
    errno = std::exchange(records->deferredError, 0);
    return -1;
  }
  std::size_t used = 0;
  while (size - used >= kLongest) {
    errno = 0;
    const dirent* record = readdir(records->stream);
    if (record == nullptr) {
      if (errno != 0 && used == 0) {
        return -1;
      }
      records->deferredError = errno;
      break;
    }
    const std::size_t length = std::strlen(record->d_name) + 1;
    buffer[used] = static_cast<char>(record->d_type);
    std::memcpy(buffer + used + 1, record->d_name, length);
    used += 1 + length;
  }
  return static_cast<ssize_t>(used);
}

const char* nextRecord(const char* buffer, std::size_t* at, unsigned char* type) {
  *type = static_cast<unsigned char>(buffer[*at]);
  const char* name = buffer + *at + 1;
  *at += 1 + std::strlen(name) + 1;
  return name;
}

void closeRecords(DirectoryRecords* records) {
  if (records->stream != nullptr) {
    closedir(records->stream);  // and its descriptor
    records->stream = nullptr;
    records->fd = -1;
  } else if (records->fd >= 0) {
    close(records->fd);
    records->fd = -1;
  }
}
