#include "platform/posix/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "platform/posix/errors.h"
#include "platform/posix/wildcard.h"

namespace {

// The attributes of an entry whose examination left it out, until the
// listing is compacted: no entry has them all.
constexpr DWORD kLeftOut = 0xFFFFFFFF;

bool mayBeDirectory(unsigned char type) {
  return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
}

// Lists the entry `name` of type `type`, `length` bytes long, in `listing`
// when the search yields it as far as the name and the type tell, and in
// `examinations` when it must be examined to tell the rest.
void list(const char* name, std::size_t length, unsigned char type, const CompiledComponent& component,
          bool directoriesOnly, Listing* listing, std::vector<Examination>* examinations) {
  if (directoriesOnly && !mayBeDirectory(type)) {
    return;  // before matching: most entries are files
  }
  // No record holds such a name: it is left out, never cut.
  if (length >= MAX_PATH || !matchesName(component, name)) {
    return;
  }
  ListedEntry entry{static_cast<std::uint32_t>(listing->names.size()), 0, 0, FILETIME{}};
  bool examined = false;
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
    examined = true;
  }
  listing->names.append(name, length + 1);
  listing->entries.push_back(entry);
  if (examined) {
    examinations->push_back(
        Examination{static_cast<std::uint32_t>(listing->entries.size() - 1), type, true, 0});
  }
}

// Leaves out of `listing`, from its entry `first` on, those that their
// examinations left out, and keeps the first error of one that could not be
// examined in `*failure`. Allocates nothing.
void yield(Listing* listing, std::size_t first, const std::vector<Examination>& examinations,
           DWORD* failure) {
  bool leftOut = false;
  for (const Examination& examination : examinations) {
    if (!examination.yielded) {
      listing->entries[examination.entry].attributes = kLeftOut;
      leftOut = true;
      if (*failure == 0) {
        *failure = examination.error;
      }
    }
  }
  if (leftOut) {
    listing->entries.erase(
        std::remove_if(listing->entries.begin() + static_cast<std::ptrdiff_t>(first),
                       listing->entries.end(),
                       [](const ListedEntry& entry) { return entry.attributes == kLeftOut; }),
        listing->entries.end());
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

// Reads the next batch into `reader->buffer`: the one read ahead, if there is
// one. The second batch of a large fetch whose first filled half its buffer
// or more maps the two large buffers; a plain batch takes a plain buffer.
DWORD readNext(DirectoryReader* reader) {
  if (reader->aheadRead) {
    std::swap(reader->buffer, reader->ahead);
    reader->bytes = reader->aheadBytes;
    reader->aheadRead = false;
    reader->pending = true;
    return 0;
  }
  if (reader->aheadError != 0) {
    return win32ErrorOf(reader->aheadError);
  }
  if (reader->largeFetch && reader->ahead == nullptr && reader->lastBatchHalfFull) {
    auto buffer = std::make_unique_for_overwrite<char[]>(DirectoryReader::kLargeBufferSize);
    reader->ahead = std::make_unique_for_overwrite<char[]>(DirectoryReader::kLargeBufferSize);
    reader->buffer = std::move(buffer);
    reader->bufferSize = DirectoryReader::kLargeBufferSize;
  } else if (reader->ahead == nullptr && reader->bufferSize != DirectoryReader::kBufferSize) {
    // The first, or the first after the large fetch gave way. On the heap:
    // the search may run on a small stack. new[] aligns it for any record.
    reader->buffer.reset();
    reader->bufferSize = 0;
    reader->buffer = std::make_unique_for_overwrite<char[]>(DirectoryReader::kBufferSize);
    reader->bufferSize = DirectoryReader::kBufferSize;
  }
  const ssize_t read = readRecords(&reader->records, reader->buffer.get(), reader->bufferSize);
  if (read < 0) {
    return win32ErrorOf(errno);
  }
  reader->bytes = static_cast<std::size_t>(read);
  reader->pending = true;
  reader->lastBatchHalfFull = reader->bytes >= DirectoryReader::kBufferSize / 2;
  return 0;
}

// The large fetch lets go of what it holds beyond a plain read: its helpers,
// its spare buffer (the one in use goes once its batch has been yielded).
void giveWay(DirectoryReader* reader) {
  reader->largeFetch = false;
  letExaminersGo(&reader->examiners);
  if (!reader->aheadRead) {
    reader->ahead.reset();
  }
  std::vector<Examination>().swap(reader->examinations);
}

// readBatch, but for putting things back when memory runs out.
DWORD takeBatch(DirectoryReader* reader, const CompiledComponent& component, bool directoriesOnly,
                Listing* listing, DirectoryMemo* memo) {
  if (!reader->pending) {
    const DWORD error = readNext(reader);
    if (error != 0) {
      return error;
    }
  }
  // Parse.
  const std::size_t first = listing->entries.size();
  std::vector<Examination>& examinations = reader->examinations;
  examinations.clear();
  const char* const records = reader->buffer.get();
  for (std::size_t at = 0; at < reader->bytes;) {
    unsigned char type;
    const char* name = nextRecord(records, &at, &type);
    const std::size_t length = std::strlen(name);
    if (memo != nullptr && mayBeDirectory(type)) {
      memo->names.append(name, length + 1);
      memo->types.push_back(type);
    }
    list(name, length, type, component, directoriesOnly, listing, &examinations);
  }
  // Examine; a large fetch reads the next batch meanwhile.
  const ExaminationJob job{reader->records.fd, directoriesOnly, listing, &examinations};
  if (reader->largeFetch && reader->ahead != nullptr && reader->bytes > 0) {
    beginExamination(&reader->examiners, job);
    const ssize_t read = readRecords(&reader->records, reader->ahead.get(), reader->bufferSize);
    if (read < 0) {
      reader->aheadError = errno;
    } else {
      reader->aheadBytes = static_cast<std::size_t>(read);
      reader->aheadRead = true;
    }
    finishExamination(&reader->examiners);
  } else {
    examineOnCaller(job);
  }
  // Yield.
  yield(listing, first, examinations, &reader->failure);
  reader->pending = false;
  const bool last = reader->bytes == 0 || (reader->aheadRead && reader->aheadBytes == 0);
  return finishBatch(last, reader->failure, *listing, &reader->end);
}

// listFromMemo, but for putting things back when memory runs out.
DWORD takeFromMemo(MemoReader* reader, const CompiledComponent& component, Listing* listing) {
  const DirectoryMemo& memo = reader->memo;
  DirectoryReader& directory = reader->directory;
  std::vector<Examination>& examinations = directory.examinations;
  examinations.clear();
  const std::size_t first = listing->entries.size();
  const std::size_t stop = std::min(memo.types.size(), reader->index + MemoReader::kBatch);
  for (; reader->index < stop; ++reader->index) {
    const char* name = memo.names.data() + reader->at;
    const std::size_t length = std::strlen(name);
    reader->at += length + 1;
    list(name, length, memo.types[reader->index], component, true, listing, &examinations);
  }
  // Only a link or an entry of unknown type is examined, relative to the
  // directory, which is opened for that alone.
  int& fd = directory.records.fd;
  if (!examinations.empty() && fd < 0) {
#ifdef O_PATH
    fd = open(memo.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    fd = open(memo.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    if (fd < 0) {
      return win32ErrorOf(errno);
    }
  }
  examineOnCaller(ExaminationJob{fd, true, listing, &examinations});
  yield(listing, first, examinations, &directory.failure);
  return finishBatch(reader->index == memo.types.size(), directory.failure, *listing, &reader->end);
}

}  // namespace

DirectoryReader::~DirectoryReader() {
  letExaminersGo(&examiners);
  closeRecords(&records);
}

bool mayServeAgain(const DirectoryReader& reader) {
  return reader.ahead == nullptr && reader.examiners.started == 0 &&
         (reader.buffer == nullptr || reader.bufferSize == DirectoryReader::kBufferSize);
}

void resetReader(DirectoryReader* reader) {
  closeRecords(&reader->records);
  reader->records.deferredError = 0;
  reader->bytes = 0;
  reader->pending = false;
  reader->lastBatchHalfFull = false;
  reader->largeFetch = false;
  reader->aheadBytes = 0;
  reader->aheadRead = false;
  reader->aheadError = 0;
  reader->examiners.allowed = 1;
  reader->examinations.clear();
  reader->end = false;
  reader->failure = 0;
}

void resetMemoReader(MemoReader* reader) {
  reader->at = 0;
  reader->index = 0;
  reader->end = false;
  resetReader(&reader->directory);
}

DWORD openDirectory(const char* path, DirectoryReader* reader) {
  const int error = openRecords(path, &reader->records);
  return error != 0 ? win32ErrorOf(error) : 0;
}

DWORD readBatch(DirectoryReader* reader, const CompiledComponent& component, bool directoriesOnly,
                Listing* listing, DirectoryMemo* memo) {
  const std::size_t memoNames = memo != nullptr ? memo->names.size() : 0;
  const std::size_t memoTypes = memo != nullptr ? memo->types.size() : 0;
  const DWORD failure = reader->failure;
  try {
    return takeBatch(reader, component, directoriesOnly, listing, memo);
  } catch (const std::bad_alloc&) {
    if (memo != nullptr) {
      memo->names.erase(memoNames);
      memo->types.erase(memo->types.begin() + static_cast<std::ptrdiff_t>(memoTypes),
                        memo->types.end());
    }
    reader->failure = failure;
    giveWay(reader);
    throw;
  }
}

DWORD listFromMemo(MemoReader* reader, const CompiledComponent& component, Listing* listing) {
  const std::size_t at = reader->at;
  const std::size_t index = reader->index;
  const DWORD failure = reader->directory.failure;
  try {
    return takeFromMemo(reader, component, listing);
  } catch (const std::bad_alloc&) {
    reader->at = at;
    reader->index = index;
    reader->directory.failure = failure;
    throw;
  }
}
