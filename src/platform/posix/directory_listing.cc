#include "platform/posix/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/wildcard.h"

namespace {

void append(Listing* listing, const char* name, unsigned char type) {
  ListedEntry entry;
  entry.name = static_cast<std::uint32_t>(listing->names.size());
  entry.type = type;
  entry.matches = matchesComponent(listing->component.c_str(), name);
  listing->names.append(name, std::strlen(name) + 1);
  listing->entries.push_back(entry);
}

// FILETIME ticks for a POSIX time stamp; a time before 1601 wraps to the
// two's-complement value, as the arithmetic is done modulo 2^64.
FILETIME toFileTime(const struct timespec& time) {
  const std::uint64_t ticks = static_cast<std::uint64_t>(time.tv_sec) * 10000000u +
                              static_cast<std::uint64_t>(time.tv_nsec / 100) + 116444736000000000u;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

bool readListing(int fd, const char* component, Listing* listing) {
  listing->component = component;
#ifdef __linux__
  // getdents64 reads the open descriptor itself, with no DIR of its own to
  // open, check and close.
  alignas(struct dirent64) char buffer[32 * 1024];
  for (;;) {
    const ssize_t read = getdents64(fd, buffer, sizeof buffer);
    if (read < 0) {
      return false;
    }
    if (read == 0) {
      return true;
    }
    for (ssize_t at = 0; at < read;) {
      const auto* record = reinterpret_cast<const struct dirent64*>(buffer + at);
      append(listing, record->d_name, record->d_type);
      at += record->d_reclen;
    }
  }
#else
  const int own = dup(fd);
  DIR* directory = own >= 0 ? fdopendir(own) : nullptr;
  if (directory == nullptr) {
    if (own >= 0) {
      close(own);
    }
    return false;
  }
  errno = 0;
  while (const dirent* record = readdir(directory)) {
    append(listing, record->d_name, record->d_type);
  }
  const int error = errno;
  closedir(directory);
  errno = error;
  return error == 0;
#endif
}

bool needsExamining(const Listing& listing, const ListedEntry& entry) {
  const char* name = listing.nameOf(entry);
  if (name[0] == '.') {
    return false;  // ".", "..", or hidden
  }
  return entry.type == DT_LNK || entry.type == DT_UNKNOWN ||
         (entry.matches && entry.type != DT_DIR);
}

void examine(int fd, const Listing& listing, ListedEntry* entry) {
  const char* name = listing.nameOf(*entry);
  struct stat status;
  bool link = entry->type == DT_LNK;
  if (entry->type == DT_UNKNOWN) {
    if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      entry->examined = Examined::kGone;
      return;
    }
    link = S_ISLNK(status.st_mode);
  }
  // A link is described by its target; a dangling one by itself. An entry
  // that can be described neither way (gone since it was read) is passed over.
  if ((entry->type != DT_UNKNOWN || link) && fstatat(fd, name, &status, 0) != 0 &&
      fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    entry->examined = Examined::kGone;
    return;
  }
  DWORD attributes = link ? FILE_ATTRIBUTE_REPARSE_POINT : 0;
  if (S_ISDIR(status.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  }
  if (isHiddenName(name)) {
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  }
  entry->attributes = attributes;
  entry->size = static_cast<std::uint64_t>(status.st_size);
  entry->lastWriteTime = toFileTime(status.st_mtim);
  entry->examined = Examined::kYes;
}

DWORD attributesOf(const Listing& listing, const ListedEntry& entry) {
  if (entry.examined == Examined::kYes) {
    return entry.attributes;
  }
  const char* name = listing.nameOf(entry);
  DWORD attributes = isHiddenName(name) ? FILE_ATTRIBUTE_HIDDEN : 0;
  if (entry.type == DT_DIR || isDotName(name)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  }
  if (entry.type == DT_LNK) {
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  }
  return attributes;
}
