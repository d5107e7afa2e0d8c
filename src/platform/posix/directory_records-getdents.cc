// The directory's records as getdents64 gives them (Linux): read into the
// buffer as they are, with no DIR of their own.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/directory_records.h"

int openRecords(const char* path, DirectoryRecords* records) {
  records->fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return records->fd < 0 ? errno : 0;
}

ssize_t readRecords(DirectoryRecords* records, char* buffer, std::size_t size) {
  return getdents64(records->fd, buffer, size);
}

const char* nextRecord(const char* buffer, std::size_t* at, unsigned char* type) {
  const auto* record = reinterpret_cast<const struct dirent64*>(buffer + *at);
  *at += record->d_reclen;
  *type = record->d_type;
  return record->d_name;
}

void closeRecords(DirectoryRecords* records) {
  if (records->fd >= 0) {
    close(records->fd);
    records->fd = -1;
  }
}
