#include "platform/posix/entry_examination.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/errors.h"
#include "platform/posix/file_time.h"

namespace {

// The error of an entry that could not be examined for `error`: none when
// it is gone since the directory was read, or cannot be looked at, and it is
// then passed over.
DWORD examinationError(int error) {
  const DWORD win32 = win32ErrorOf(error);
  return win32 == ERROR_PATH_NOT_FOUND || win32 == ERROR_ACCESS_DENIED ? 0 : win32;
}

}  // namespace

bool examineEntry(int fd, const char* name, unsigned char type, bool directoriesOnly,
                  ListedEntry* entry, DWORD* error) {
  struct stat status;
  bool link = type == DT_LNK;
  if (type == DT_UNKNOWN) {
    if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      *error = examinationError(errno);
      return false;
    }
    link = S_ISLNK(status.st_mode);
  }
  // A link is described by its target; a dangling one by itself.
  if ((type != DT_UNKNOWN || link) && fstatat(fd, name, &status, 0) != 0 &&
      fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    *error = examinationError(errno);
    return false;
  }
  if (directoriesOnly && !S_ISDIR(status.st_mode)) {
    return false;
  }
  entry->attributes = (link ? FILE_ATTRIBUTE_REPARSE_POINT : 0) |
                      (S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0);
  entry->size = static_cast<std::uint64_t>(status.st_size);
  entry->lastWriteTime = toFileTime(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
  return true;
}
