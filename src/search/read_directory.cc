#include "search/read_directory.h"

#include <cstring>
#include <new>
#include <vector>

#include "search/find_handle.h"
#include "search/path_text.h"

namespace {

// How a search that could not go on ended: it found all there was, or
// failed, and why.
struct Ending {
  Outcome outcome;
  DWORD error;
};

Ending endingOf(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
    return {Outcome::kDone, 0};
  }
  if (isLackOfResources(error)) {
    return {Outcome::kShortOfResources, error};
  }
  return {isPassedOver(error) ? Outcome::kFailed : Outcome::kError, error};
}

bool givenUp(const FileSink& sink) {
  return sink.giveUp != nullptr && sink.giveUp->load(std::memory_order_relaxed);
}

std::uint32_t appendName(std::string& names, const char* name) {
  const auto offset = static_cast<std::uint32_t>(names.size());
  names.append(name, std::strlen(name) + 1);
  return offset;
}

// Keeps what `keep` adds to `answer`: kDone, or why not.
template <typename Keep>
Ending keepIn(Answer& answer, const FileSink& sink, Keep keep) {
  try {
    keep();
  } catch (const std::bad_alloc&) {
    return {Outcome::kShortOfResources, ERROR_NOT_ENOUGH_MEMORY};
  }
  return {sink.allowance == nullptr || sink.allowance->allows(answer.bytes()) ? Outcome::kDone
                                                                              : Outcome::kFailed,
          0};
}

struct MatchResult {
  Ending ending;
  bool begun;  // files may have been reported
};

bool wantedByWalk(const FileSink& sink) {
  return sink.wanted != nullptr && sink.wanted->load(std::memory_order_relaxed);
}

// A worker's match goes to the walk, which waits for it: the open search, the
// entry it is at and the memo the search fills. The worker takes a new memo.
// False, and the worker reads on, when there is no memory for it.
bool handOver(Reader& reader, Answer& answer, FindHandle& handle) {
  std::unique_ptr<OpenMatch> open(new (std::nothrow) OpenMatch);
  std::unique_ptr<DirectoryMemo> memo(new (std::nothrow) DirectoryMemo);
  if (open == nullptr || memo == nullptr) {
    return false;
  }
  open->handle = handle.value;
  handle.value = INVALID_HANDLE_VALUE;
  open->record = reader.record;
  open->memo = std::move(reader.memo);
  reader.memo = std::move(memo);
  answer.open = std::move(open);
  return true;
}

// The entries of a match from the one in the reader's record on, until the
// search ends.
MatchResult matchEntries(Reader& reader, const DirectoryToRead& directory, const FileSink& sink,
                         Answer& answer, FindHandle& handle) {
  char* const name = reader.path + directory.directoryLength;
  // What the buffer can hold after the directory part. A name that does not
  // fit whole would be reported under a path that is not the file's, so such
  // a file is passed over, as a subdirectory that does not fit is.
  const std::size_t nameRoom = MAX_PATH - directory.directoryLength;
  WIN32_FIND_DATAA& record = reader.record;
  do {
    if (givenUp(sink)) {
      return {{Outcome::kFailed, 0}, true};
    }
    if (wantedByWalk(sink) && handOver(reader, answer, handle)) {
      return {{Outcome::kHandedOver, 0}, true};
    }
    if (!reportsFile(record, nameRoom)) {
      continue;
    }
    copyBounded(name, nameRoom, record.cFileName);
    if (nameLost(record)) {
      // Said by the walk, in its order: a worker gives the directory back.
      if (sink.allowance != nullptr) {
        return {{Outcome::kFailed, 0}, true};
      }
      sink.collector.cannotRead(reader.path, ERROR_NO_UNICODE_TRANSLATION);
      continue;
    }
    if (sink.allowance == nullptr) {
      sink.collector.add(reader.path, record);
      ++*sink.count;
      continue;
    }
    // Prepared here, so that the walk's thread only writes the rows.
    const Ending kept = keepIn(answer, sink, [&] {
      sink.collector.prepare(answer.rows, reader.path, record);
      ++answer.rowCount;
    });
    if (kept.outcome != Outcome::kDone) {
      return {kept, true};
    }
  } while (nextEntry(handle.value, &record) != 0);
  return {endingOf(GetLastError()), true};
}

// The match: the files of the directory that match its final component.
MatchResult match(Reader& reader, const DirectoryToRead& directory, const FileSink& sink,
                  Answer& answer) {
  char* const name = reader.path + directory.directoryLength;
  copyBounded(name, MAX_PATH - directory.directoryLength, directory.component);
  FindHandle handle(beginSearch(reader.path, reader.typedLength, false, &reader.record,
                                reader.memo.get(), reader.examiners));
  *name = '\0';
  if (!handle.valid()) {
    return {endingOf(GetLastError()), false};
  }
  return matchEntries(reader, directory, sink, answer, handle);
}

// Of the subdirectories that the descent keeps in `answer`, passes over
// those that lead back. kDone, or kShortOfResources where one cannot be told
// (but on the last try, where that one is passed over), and then the answer
// keeps those before it alone.
Ending passOverLoops(Reader& reader, const DirectoryToRead& directory, int room,
                     const FileSink& sink, Answer& answer, bool lastTry) {
  char* const name = reader.path + directory.directoryLength;
  std::vector<Subdirectory>& kept = answer.subdirectories;
  std::size_t entered = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (givenUp(sink)) {
      return {Outcome::kFailed, 0};
    }
    const Subdirectory subdirectory = kept[i];
    if (subdirectory.link || directory.level.belowLink) {
      copyBounded(name, static_cast<std::size_t>(room), answer.subdirectoryName(subdirectory));
      const Descent descent = leadsBack(reader.path, directory.level, reader.typedLength);
      // A subdirectory that may lead back but cannot be told is not entered
      // on the last try: the walk must end.
      if (descent == Descent::kCannotTell && !lastTry) {
        const DWORD error = GetLastError();
        kept.resize(entered);
        return {Outcome::kShortOfResources, error};
      }
      if (descent != Descent::kEnter) {
        continue;
      }
    }
    kept[entered++] = subdirectory;
  }
  kept.resize(entered);
  return {Outcome::kDone, 0};
}

// The descent: the subdirectories of the directory that the walk enters.
// Those that may lead back are looked at once its search is closed, so that
// the identities take no descriptor while the search holds one.
Ending descend(Reader& reader, const DirectoryToRead& directory, int room, const FileSink& sink,
               Answer& answer, bool lastTry) {
  char* const name = reader.path + directory.directoryLength;
  Ending ending;
  bool mayLeadBack = false;
  {
    copyBounded(name, 4, "*.*");
    WIN32_FIND_DATAA& record = reader.record;
    FindHandle handle(beginSearch(reader.path, reader.typedLength, true, &record, reader.memo.get(),
                                  reader.examiners));
    if (!handle.valid()) {
      return endingOf(GetLastError());
    }
    do {
      if (givenUp(sink)) {
        return {Outcome::kFailed, 0};
      }
      copyBounded(name, static_cast<std::size_t>(room), record.cFileName);
      const Descent descent =
          entersSubdirectory(record, name, room, reader.patternLength, directory.level.belowLink);
      if (descent == Descent::kPassOver) {
        continue;
      }
      if (nameLost(record)) {
        // A subdirectory that cannot be entered by its name, said by the walk
        // as the match's is, once the directory is read for good.
        if (sink.allowance != nullptr) {
          return {Outcome::kFailed, 0};
        }
        const std::size_t length = std::strlen(name);
        copyBounded(name + length, static_cast<std::size_t>(room) - length, "/");
        const Ending kept = keepIn(answer, sink, [&] {
          answer.lostSubdirectories.append(reader.path, std::strlen(reader.path) + 1);
        });
        if (kept.outcome != Outcome::kDone) {
          return kept;
        }
        continue;
      }
      mayLeadBack = mayLeadBack || descent == Descent::kLooksAtIdentity;
      const bool link = (record.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      const Ending kept = keepIn(answer, sink, [&] {
        answer.subdirectories.push_back(
            Subdirectory{appendName(answer.subdirectoryNames, name), link});
      });
      if (kept.outcome != Outcome::kDone) {
        return kept;
      }
    } while (nextEntry(handle.value, &record) != 0);
    ending = endingOf(GetLastError());
  }
  // What the walk keeps of a descent that ended early is walked too.
  if (mayLeadBack) {
    const Ending looked = passOverLoops(reader, directory, room, sink, answer, lastTry);
    if (looked.outcome != Outcome::kDone) {
      return looked;
    }
  }
  return ending;
}

}  // namespace

ReadResult readDirectory(Reader& reader, const DirectoryToRead& directory, bool recursive,
                         const FileSink& sink, Answer& answer, bool matched, bool lastTry) {
  const bool onWalk = sink.allowance == nullptr;
  DWORD unread = 0;
  if (!matched) {
    const MatchResult result = match(reader, directory, sink, answer);
    const Ending& ending = result.ending;
    if (ending.outcome == Outcome::kHandedOver) {
      return {ending.outcome, true};
    }
    // A worker gives the directory up at any failure but finding nothing; the
    // walk tries a match that could not begin for a lack of resources again,
    // and otherwise takes the end of the match as it came, and descends all
    // the same: an error, or resources that ran out once files were
    // reported, is told of.
    if (ending.outcome != Outcome::kDone) {
      if (!onWalk || (ending.outcome == Outcome::kShortOfResources && !result.begun)) {
        return {ending.outcome, result.begun, ending.error};
      }
      if (ending.outcome != Outcome::kFailed) {
        unread = ending.error;
      }
    }
  }
  const int room = roomOf(directory.directoryLength + std::strlen(directory.component));
  if (!recursive || !levelDescends(room)) {
    return {Outcome::kDone, true, 0, unread};
  }
  const Ending ending = descend(reader, directory, room, sink, answer, lastTry);
  if (!onWalk || ending.outcome == Outcome::kShortOfResources) {
    return {ending.outcome, true, ending.error, unread};
  }
  // The walk takes a descent that failed as far as it went, as any
  // enumeration that ends, and tells of an error.
  if (ending.outcome == Outcome::kError && unread == 0) {
    unread = ending.error;
  }
  return {Outcome::kDone, true, 0, unread};
}

DWORD goOnMatching(Reader& reader, const DirectoryToRead& directory, const FileSink& sink,
                   Answer& answer) {
  const std::unique_ptr<OpenMatch> open = std::move(answer.open);
  std::swap(reader.memo, open->memo);
  reader.record = open->record;
  FindHandle handle(open->handle);
  open->handle = INVALID_HANDLE_VALUE;
  // A failure ends the enumeration, as it does for any begun match of the
  // walk's; one for what the path names is passed over.
  const Ending ending = matchEntries(reader, directory, sink, answer, handle).ending;
  return ending.outcome == Outcome::kDone || ending.outcome == Outcome::kFailed ? 0 : ending.error;
}
