#include "platform/posix/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/posix/wildcard.h"

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochSeconds = 11644473600;

DWORD win32Error(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_READ_FAULT;
  }
}

// Owns the directory's descriptor while it is read.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) {
      close(fd);
    }
  }
};

// Adds the entry `name` of the directory open as `fd`, of type `type`, to
// `listing` when the search yields it, examining it where that is needed.
void add(int fd, const char* name, unsigned char type, const char* component, bool directoriesOnly,
         Listing* listing) {
  if (directoriesOnly && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) {
    return;  // before matching: most entries are files
  }
  if (!matchesComponent(component, name)) {
    return;
  }
  ListedEntry entry{static_cast<std::uint32_t>(listing->names.size()), 0, 0, FILETIME{}};
  if (isHiddenName(name)) {
    entry.attributes = FILE_ATTRIBUTE_HIDDEN;
    if (type == DT_DIR) {
      entry.attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (type == DT_LNK) {
      entry.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    }
  } else if (type == DT_DIR || isDotName(name)) {
    entry.attributes = FILE_ATTRIBUTE_DIRECTORY;
  } else {
    struct stat status;
    bool link = type == DT_LNK;
    if (type == DT_UNKNOWN) {
      if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return;  // gone since the directory was read
      }
      link = S_ISLNK(status.st_mode);
    }
    // A link is described by its target; a dangling one by itself.
    if ((type != DT_UNKNOWN || link) && fstatat(fd, name, &status, 0) != 0 &&
        fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return;
    }
    if (directoriesOnly && !S_ISDIR(status.st_mode)) {
      return;
    }
    entry.attributes = (link ? FILE_ATTRIBUTE_REPARSE_POINT : 0) |
                       (S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0);
    entry.size = static_cast<std::uint64_t>(status.st_size);
    entry.lastWriteTime = toFileTime(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
  }
  listing->names.append(name, std::strlen(name) + 1);
  listing->entries.push_back(entry);
}

}  // namespace

FILETIME toFileTime(std::int64_t seconds, long nanoseconds) {
  // The seconds that fit: from 1601-01-01 to the last whole second of the
  // signed 64-bit tick count.
  constexpr std::int64_t kLatest = INT64_MAX / kTicksPerSecond - kUnixEpochSeconds - 1;
  if (seconds < -kUnixEpochSeconds || seconds > kLatest) {
    return FILETIME{0xFFFFFFFF, 0xFFFFFFFF};
  }
  const std::uint64_t ticks = static_cast<std::uint64_t>(
      (seconds + kUnixEpochSeconds) * kTicksPerSecond + nanoseconds / 100);
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD readListing(const char* path, const char* component, bool directoriesOnly, Listing* listing) {
  const Descriptor directory{open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (directory.fd < 0) {
    return win32Error(errno);
  }
#ifdef __linux__
  // getdents64 reads the open descriptor itself, with no DIR of its own to
  // open, check and close.
  constexpr std::size_t kBufferSize = 32 * 1024;
  // On the heap: the search may run on a small stack. new[] aligns it for
  // any record.
  const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  char* const bytes = buffer.get();
  for (;;) {
    const ssize_t read = getdents64(directory.fd, bytes, kBufferSize);
    if (read < 0) {
      return win32Error(errno);
    }
    if (read == 0) {
      return 0;
    }
    for (ssize_t at = 0; at < read;) {
      const auto* record = reinterpret_cast<const struct dirent64*>(bytes + at);
      add(directory.fd, record->d_name, record->d_type, component, directoriesOnly, listing);
      at += record->d_reclen;
    }
  }
#else
  const int own = dup(directory.fd);
  DIR* stream = own >= 0 ? fdopendir(own) : nullptr;
  if (stream == nullptr) {
    const int error = errno;
    if (own >= 0) {
      close(own);
    }
    return win32Error(error);
  }
  errno = 0;
  while (const dirent* record = readdir(stream)) {
    add(directory.fd, record->d_name, record->d_type, component, directoriesOnly, listing);
    errno = 0;
  }
  const int error = errno;
  closedir(stream);
  return error == 0 ? 0 : win32Error(error);
#endif
}
