#include "platform/posix/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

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

// Whether the search yields the entry `name` of type `type`, as far as the
// name and the type tell; sets `*examined` when it must be examined to tell
// the rest, and otherwise the attributes of `*entry`.
bool admit(const char* name, unsigned char type, const CompiledComponent& component,
           bool directoriesOnly, ListedEntry* entry, bool* examined) {
  *examined = false;
  if (directoriesOnly && !mayBeDirectory(type)) {
    return false;  // before matching: most entries are files
  }
  if (!matchesName(component, name)) {
    return false;
  }
  if (isHiddenName(name)) {
    entry->attributes = FILE_ATTRIBUTE_HIDDEN;
    if (type == DT_DIR) {
      entry->attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (type == DT_LNK) {
      entry->attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    }
  } else if (type == DT_DIR || isDotName(name)) {
    entry->attributes = FILE_ATTRIBUTE_DIRECTORY;
  } else {
    *examined = true;
  }
  return true;
}

// Examines the entry `name` of the directory open as `fd`, of type `type`,
// into `*entry`; false when the search does not yield it: it is not a
// directory where only those are asked for, or it could not be examined,
// with the error to fail the read with, if any, in `*error`.
bool examine(int fd, const char* name, unsigned char type, bool directoriesOnly, ListedEntry* entry,
             DWORD* error) {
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

// What may be a subdirectory is kept for the memo before it is matched.
void keep(DirectoryMemo* memo, const char* name, unsigned char type) {
  if (memo != nullptr && mayBeDirectory(type)) {
    memo->names.append(name, std::strlen(name) + 1);
    memo->types.push_back(type);
  }
}

void append(const char* name, ListedEntry entry, Listing* listing) {
  entry.name = static_cast<std::uint32_t>(listing->names.size());
  listing->names.append(name, std::strlen(name) + 1);
  listing->entries.push_back(entry);
}

// Adds the entry `name` of the directory open as `fd`, of type `type`, to
// `listing` when the search yields it, examining it where that is needed.
// Returns 0, or the error that its examination failed with (an I/O or
// network error): the entry is then left out.
DWORD add(int fd, const char* name, unsigned char type, const CompiledComponent& component,
          bool directoriesOnly, Listing* listing) {
  ListedEntry entry{0, 0, 0, FILETIME{}};
  bool examined = false;
  DWORD error = 0;
  if (!admit(name, type, component, directoriesOnly, &entry, &examined) ||
      (examined && !examine(fd, name, type, directoriesOnly, &entry, &error))) {
    return error;
  }
  append(name, entry, listing);
  return 0;
}

// Keeps the first error of an entry that could not be examined.
void failed(DirectoryReader* reader, DWORD error) {
  if (reader->failure == 0) {
    reader->failure = error;
  }
}

// The end of a batch, `last` when no entry comes after it: the read's end is
// set, and the failure of an entry that could not be examined returned, once
// what this batch yields has been taken, with the next call.
DWORD finishBatch(bool last, DWORD failure, const Listing& listing, bool* end) {
  if (last && failure != 0 && !listing.entries.empty()) {
    return 0;
  }
  *end = last;
  return last ? failure : 0;
}

#ifdef __linux__
// Entries a thread examines at a time, and the fewest a thread is started for.
constexpr std::size_t kRun = 64;
constexpr std::size_t kLeastForAThread = 256;

// Examines the entries of `reader->batch` that need it, `count` of them, on
// as many threads as pay, up to `reader->threads`, and meanwhile, on the
// caller's thread, reads the next batch into `reader->ahead`.
void examineBatch(DirectoryReader* reader, bool directoriesOnly, std::size_t count) {
  std::vector<BatchEntry>& batch = reader->batch;
  std::atomic<std::size_t> next{0};
  const auto run = [&batch, &next, fd = reader->fd, directoriesOnly] {
    for (;;) {
      const std::size_t first = next.fetch_add(kRun, std::memory_order_relaxed);
      if (first >= batch.size()) {
        return;
      }
      const std::size_t end = std::min(first + kRun, batch.size());
      for (std::size_t i = first; i < end; ++i) {
        BatchEntry& entry = batch[i];
        if (entry.examined) {
          entry.yielded =
              examine(fd, entry.name, entry.type, directoriesOnly, &entry.entry, &entry.error);
        }
      }
    }
  };
  const std::size_t wanted =
      std::min(static_cast<std::size_t>(reader->threads), 1 + count / kLeastForAThread);
  std::thread helpers[DirectoryReader::kMostThreads];
  std::size_t started = 0;
  for (; started + 1 < wanted; ++started) {
    try {
      helpers[started] = std::thread(run);
    } catch (const std::system_error&) {
      break;  // no more threads: those started and the caller do it
    }
  }
  reader->aheadBytes = getdents64(reader->fd, reader->ahead.get(), reader->bufferSize);
  reader->aheadError = reader->aheadBytes < 0 ? errno : 0;
  run();
  for (std::size_t i = 0; i < started; ++i) {
    helpers[i].join();
  }
}

// Reads the next batch of a large fetch, the one read ahead if there is one,
// and examines it as examineBatch does.
DWORD readLargeBatch(DirectoryReader* reader, const CompiledComponent& component,
                     bool directoriesOnly, Listing* listing, DirectoryMemo* memo) {
  ssize_t read = reader->aheadBytes;
  if (read >= 0) {
    std::swap(reader->buffer, reader->ahead);
    reader->aheadBytes = -1;
  } else if (reader->aheadError != 0) {
    return win32ErrorOf(reader->aheadError);
  } else {
    read = getdents64(reader->fd, reader->buffer.get(), reader->bufferSize);
    if (read < 0) {
      return win32ErrorOf(errno);
    }
  }
  // What the names and types tell first, then the examinations, then the
  // entries in the batch's order.
  std::vector<BatchEntry>& batch = reader->batch;
  batch.clear();
  std::size_t examinations = 0;
  char* const bytes = reader->buffer.get();
  for (ssize_t at = 0; at < read;) {
    const auto* record = reinterpret_cast<const struct dirent64*>(bytes + at);
    at += record->d_reclen;
    keep(memo, record->d_name, record->d_type);
    BatchEntry entry{
        record->d_name, record->d_type, false, true, 0, ListedEntry{0, 0, 0, FILETIME{}}};
    if (admit(record->d_name, record->d_type, component, directoriesOnly, &entry.entry,
              &entry.examined)) {
      examinations += entry.examined ? 1 : 0;
      batch.push_back(entry);
    }
  }
  if (read > 0) {
    examineBatch(reader, directoriesOnly, examinations);
  }
  for (const BatchEntry& entry : batch) {
    if (entry.yielded) {
      append(entry.name, entry.entry, listing);
    } else {
      failed(reader, entry.error);
    }
  }
  return finishBatch(read == 0 || reader->aheadBytes == 0, reader->failure, *listing, &reader->end);
}
#endif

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

DWORD readBatch(DirectoryReader* reader, const CompiledComponent& component, bool directoriesOnly,
                Listing* listing, DirectoryMemo* memo) {
#ifdef __linux__
  if (reader->largeFetch && reader->lastBatchFull && reader->ahead == nullptr) {
    // The second batch of a large fetch whose first filled half the buffer
    // or more: larger ones from now on, two buffers of them, the next read
    // while the last is examined.
    reader->buffer = std::make_unique_for_overwrite<char[]>(DirectoryReader::kLargeBufferSize);
    reader->ahead = std::make_unique_for_overwrite<char[]>(DirectoryReader::kLargeBufferSize);
    reader->bufferSize = DirectoryReader::kLargeBufferSize;
    reader->threads = std::clamp(reader->examiners, 1, DirectoryReader::kMostThreads);
  }
  if (reader->ahead != nullptr) {
    return readLargeBatch(reader, component, directoriesOnly, listing, memo);
  }
  // getdents64 reads the open descriptor itself, with no DIR of its own.
  char* const bytes = reader->buffer.get();
  const ssize_t read = getdents64(reader->fd, bytes, reader->bufferSize);
  if (read < 0) {
    return win32ErrorOf(errno);
  }
  for (ssize_t at = 0; at < read;) {
    const auto* record = reinterpret_cast<const struct dirent64*>(bytes + at);
    keep(memo, record->d_name, record->d_type);
    failed(reader,
           add(reader->fd, record->d_name, record->d_type, component, directoriesOnly, listing));
    at += record->d_reclen;
  }
  reader->lastBatchFull = read >= static_cast<ssize_t>(DirectoryReader::kBufferSize / 2);
  return finishBatch(read == 0, reader->failure, *listing, &reader->end);
#else
  errno = 0;
  int count = 0;
  for (; count < 512; ++count) {
    const dirent* record = readdir(reader->stream);
    if (record == nullptr) {
      break;
    }
    keep(memo, record->d_name, record->d_type);
    failed(reader,
           add(reader->fd, record->d_name, record->d_type, component, directoriesOnly, listing));
    errno = 0;
  }
  if (count < 512) {
    if (errno != 0) {
      return win32ErrorOf(errno);
    }
    return finishBatch(true, reader->failure, *listing, &reader->end);
  }
#endif
  return 0;
}

DWORD listFromMemo(MemoReader* reader, const CompiledComponent& component, Listing* listing) {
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
  return finishBatch(reader->index == memo.types.size(), directory.failure, *listing, &reader->end);
}
