#include "platform/posix/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/posix/errors.h"
#include "platform/posix/wildcard.h"

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochSeconds = 11644473600;

bool mayBeDirectory(unsigned char type) {
  return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
}

// The error of an entry that could not be examined for `error`: none when
// it is gone since the directory was read, or cannot be looked at, and it is
// then passed over.
DWORD examinationError(int error) {
  const DWORD win32 = win32ErrorOf(error);
  return win32 == ERROR_PATH_NOT_FOUND || win32 == ERROR_ACCESS_DENIED ? 0 : win32;
}

// Adds the entry `name` of the directory open as `fd`, of type `type`, to
// `listing` when the search yields it, examining it where that is needed.
// Returns 0, or the error that its examination failed with (an I/O or
// network error): the entry is then left out.
DWORD add(int fd, const char* name, unsigned char type, const char* component, bool directoriesOnly,
          Listing* listing) {
  if (directoriesOnly && !mayBeDirectory(type)) {
    return 0;  // before matching: most entries are files
  }
  if (!matchesComponent(component, name)) {
    return 0;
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
        return examinationError(errno);
      }
      link = S_ISLNK(status.st_mode);
    }
    // A link is described by its target; a dangling one by itself.
    if ((type != DT_UNKNOWN || link) && fstatat(fd, name, &status, 0) != 0 &&
        fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return examinationError(errno);
    }
    if (directoriesOnly && !S_ISDIR(status.st_mode)) {
      return 0;
    }
    entry.attributes = (link ? FILE_ATTRIBUTE_REPARSE_POINT : 0) |
                       (S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0);
    entry.size = static_cast<std::uint64_t>(status.st_size);
    entry.lastWriteTime = toFileTime(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
  }
  listing->names.append(name, std::strlen(name) + 1);
  listing->entries.push_back(entry);
  return 0;
}

// Keeps the first error of an entry that could not be examined.
void failed(DirectoryReader* reader, DWORD error) {
  if (reader->failure == 0) {
    reader->failure = error;
  }
}

}  // namespace

FILETIME toFileTime(std::int64_t seconds, long nanoseconds) {
  // The seconds that may fit: from 1601-01-01 to the second in which the
  // signed 64-bit tick count ends; within that second, the ticks up to its end.
  constexpr std::int64_t kLatest = INT64_MAX / kTicksPerSecond - kUnixEpochSeconds;
  if (seconds < -kUnixEpochSeconds || seconds > kLatest) {
    return FILETIME{0xFFFFFFFF, 0xFFFFFFFF};
  }
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(seconds + kUnixEpochSeconds) * kTicksPerSecond +
      static_cast<std::uint64_t>(nanoseconds / 100);
  if (ticks > static_cast<std::uint64_t>(INT64_MAX)) {
    return FILETIME{0xFFFFFFFF, 0xFFFFFFFF};
  }
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DirectoryReader::~DirectoryReader() {
#ifndef __linux__
  if (stream != nullptr) {
    closedir(stream);
    fd = -1;
  }
#endif
  if (fd >= 0) {
    close(fd);
  }
}

DWORD openDirectory(const char* path, DirectoryReader* reader) {
  reader->fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (reader->fd < 0) {
    return win32ErrorOf(errno);
  }
#ifdef __linux__
  // On the heap: the search may run on a small stack. new[] aligns it for
  // any record.
  reader->buffer = std::make_unique_for_overwrite<char[]>(DirectoryReader::kBufferSize);
#else
  reader->stream = fdopendir(reader->fd);
  if (reader->stream == nullptr) {
    return win32ErrorOf(errno);
  }
#endif
  return 0;
}

DWORD readBatch(DirectoryReader* reader, const char* component, bool directoriesOnly,
                Listing* listing, DirectoryMemo* memo) {
  // What may be a subdirectory is kept for the memo before it is matched.
  const auto keep = [memo](const char* name, unsigned char type) {
    if (memo != nullptr && mayBeDirectory(type)) {
      memo->names.append(name, std::strlen(name) + 1);
      memo->types.push_back(type);
    }
  };
#ifdef __linux__
  // getdents64 reads the open descriptor itself, with no DIR of its own.
  char* const bytes = reader->buffer.get();
  const ssize_t read = getdents64(reader->fd, bytes, DirectoryReader::kBufferSize);
  if (read < 0) {
    return win32ErrorOf(errno);
  }
  for (ssize_t at = 0; at < read;) {
    const auto* record = reinterpret_cast<const struct dirent64*>(bytes + at);
    keep(record->d_name, record->d_type);
    failed(reader,
           add(reader->fd, record->d_name, record->d_type, component, directoriesOnly, listing));
    at += record->d_reclen;
  }
  reader->end = read == 0;
  if (reader->end) {
    return reader->failure;
  }
#else
  errno = 0;
  int count = 0;
  for (; count < 512; ++count) {
    const dirent* record = readdir(reader->stream);
    if (record == nullptr) {
      break;
    }
    keep(record->d_name, record->d_type);
    failed(reader,
           add(reader->fd, record->d_name, record->d_type, component, directoriesOnly, listing));
    errno = 0;
  }
  if (count < 512) {
    if (errno != 0) {
      return win32ErrorOf(errno);
    }
    // A failure is told once what this batch yields has been.
    if (reader->failure != 0 && !listing->entries.empty()) {
      return 0;
    }
    reader->end = true;
    return reader->failure;
  }
#endif
  return 0;
}

DWORD listFromMemo(MemoReader* reader, const char* component, Listing* listing) {
  // Only a link or an entry of unknown type is examined, relative to the
  // directory, which is opened for that alone.
  const DirectoryMemo& memo = reader->memo;
  DirectoryReader& directory = reader->directory;
  const std::size_t stop = std::min(memo.types.size(), reader->index + MemoReader::kBatch);
  for (; reader->index < stop; ++reader->index) {
    const unsigned char type = memo.types[reader->index];
    const char* name = memo.names.data() + reader->at;
    reader->at += std::strlen(name) + 1;
    if (type != DT_DIR && directory.fd < 0 && !isHiddenName(name)) {
#ifdef O_PATH
      directory.fd = open(memo.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
      directory.fd = open(memo.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
      if (directory.fd < 0) {
        return win32ErrorOf(errno);
      }
    }
    failed(&directory, add(directory.fd, name, type, component, true, listing));
  }
  const bool last = reader->index == memo.types.size();
  // A failure is told once what this batch yields has been.
  if (last && directory.failure != 0 && !listing->entries.empty()) {
    return 0;
  }
  reader->end = last;
  return last ? directory.failure : 0;
}
