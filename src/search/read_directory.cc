#include "search/read_directory.h"

#include <cstring>
#include <new>
#include <vector>

#include "search/path_text.h"

namespace {

ReadResult failed(DWORD error) {
  return {ReadEnd::kFailed, error};
}

ReadResult stopped() {
  return {ReadEnd::kStopped};
}

// How a search that gave no further entry ended, for the error it left.
ReadResult endOfSearch(DWORD error) {
  return failureOf(error) == Failure::kNone ? ReadResult{} : failed(error);
}

bool givenUp(const FileSink& sink) {
  return sink.giveUp != nullptr && sink.giveUp->load(std::memory_order_relaxed);
}

bool wantedByWalk(const FileSink& sink) {
  return sink.wanted != nullptr && sink.wanted->load(std::memory_order_relaxed);
}

std::uint32_t appendName(std::string& names, const char* name) {
  const auto offset = static_cast<std::uint32_t>(names.size());
  names.append(name, std::strlen(name) + 1);
  return offset;
}

// Keeps what `keep` adds to `answer`: kComplete, or why not.
template <typename Keep>
ReadResult keepIn(Answer& answer, const FileSink& sink, Keep keep) {
  try {
    keep();
  } catch (const std::bad_alloc&) {
    return failed(ERROR_NOT_ENOUGH_MEMORY);
  }
  return sink.onWalk || sink.allowance->allows(answer.bytes()) ? ReadResult{} : stopped();
}

// An entry whose name is lost, its path in the reader's: a worker stops, so
// that the walk reads the directory and tells it in its order. The walk tells
// it once the read that met it will not be made again: at once where it will
// not be, and otherwise once the directory has been read for good
// (tellLost).
ReadResult meetLost(const Reader& reader, const FileSink& sink, Answer& answer,
                    bool mayBeMadeAgain) {
  if (!sink.onWalk) {
    return stopped();
  }
  if (!mayBeMadeAgain) {
    sink.collector.cannotRead(reader.path, ERROR_NO_UNICODE_TRANSLATION);
    return {};
  }
  return keepIn(answer, sink,
                [&] { answer.lost.append(reader.path, std::strlen(reader.path) + 1); });
}

// Leaves the match's open search in the answer with the entry the reader's
// record holds, `taken` once that entry has been seen to; false where there
// is no memory for it.
bool leaveOpen(const Reader& reader, Answer& answer, FindHandle& search, bool taken) {
  std::unique_ptr<OpenMatch> open(new (std::nothrow) OpenMatch);
  if (open == nullptr) {
    return false;
  }
  open->search = std::move(search);
  open->record = reader.record;
  open->taken = taken;
  answer.open = std::move(open);
  return true;
}

// A worker's match goes to the walk, which waits for it: the open search, the
// entry it is at and the memo the search fills. The worker takes a new memo.
// False, and the worker reads on, when there is no memory for it.
bool handOver(Reader& reader, Answer& answer, FindHandle& search) {
  std::unique_ptr<DirectoryMemo> memo(new (std::nothrow) DirectoryMemo);
  if (memo == nullptr || !leaveOpen(reader, answer, search, false)) {
    return false;
  }
  answer.open->memo = std::move(reader.memo);
  reader.memo = std::move(memo);
  return true;
}

// The entries of a match, from the one in the reader's record unless it has
// been `taken`, until the search ends.
ReadResult matchEntries(Reader& reader, const DirectoryToRead& directory, const FileSink& sink,
                        Answer& answer, FindHandle& search, bool taken) {
  char* const name = reader.path + directory.directoryLength;
  // What the buffer can hold after the directory part. A name that does not
  // fit whole would be reported under a path that is not the file's, so such
  // a file is passed over, as a subdirectory that does not fit is.
  const std::size_t nameRoom = MAX_PATH - directory.directoryLength;
  WIN32_FIND_DATAA& record = reader.record;
  for (;; taken = true) {
    if (taken && nextEntry(search.value, &record) == 0) {
      const DWORD error = GetLastError();
      ReadResult ended = endOfSearch(error);
      // The walk's match goes on from there once memory has been freed.
      if (sink.onWalk && kSearchGoesOnAfterLackOfMemory && isLackOfMemory(error)) {
        ended.leftOpen = leaveOpen(reader, answer, search, true);
      }
      return ended;
    }
    if (givenUp(sink)) {
      return stopped();
    }
    if (wantedByWalk(sink) && handOver(reader, answer, search)) {
      return {ReadEnd::kHandedOver};
    }
    if (!reportsFile(record, nameRoom)) {
      continue;
    }
    copyBounded(name, nameRoom, record.cFileName);
    if (nameLost(record)) {
      const ReadResult met = meetLost(reader, sink, answer, false);
      if (met.end != ReadEnd::kComplete) {
        return met;
      }
      continue;
    }
    if (sink.onWalk) {
      sink.collector.add(reader.path, record, directory.level.stamps);
      ++*sink.count;
      continue;
    }
    // Prepared here, so that the walk's thread only writes the rows.
    const ReadResult kept = keepIn(answer, sink, [&] {
      sink.collector.prepare(answer.rows, reader.path, record, directory.level.stamps);
      ++answer.rowCount;
    });
    if (kept.end != ReadEnd::kComplete) {
      return kept;
    }
  }
}

// Of the subdirectories that the descent keeps in `answer`, passes over
// those that lead back. Where one cannot be told for a lack of resources,
// but on the last try, where that one is passed over, it fails, and the
// answer keeps those before it alone.
ReadResult passOverLoops(Reader& reader, const DirectoryToRead& directory, int room,
                         const FileSink& sink, Answer& answer, bool lastTry) {
  char* const name = reader.path + directory.directoryLength;
  std::vector<Subdirectory>& kept = answer.subdirectories;
  std::size_t entered = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (givenUp(sink)) {
      return stopped();
    }
    const Subdirectory subdirectory = kept[i];
    if (subdirectory.link || directory.level.belowLink) {
      copyBounded(name, static_cast<std::size_t>(room), answer.subdirectoryName(subdirectory));
      const SubdirectoryVerdict verdict =
          leadsBack(reader.path, directory.level, reader.search.typedLength,
                    directory.level.verbatim || windowsChangesName(name));
      // A subdirectory that may lead back but cannot be told is not entered
      // on the last try: the walk must end.
      if (verdict == SubdirectoryVerdict::kCannotTell && !lastTry) {
        const DWORD error = GetLastError();
        kept.resize(entered);
        return failed(error);
      }
      if (verdict != SubdirectoryVerdict::kEnter) {
        continue;
      }
    }
    kept[entered++] = subdirectory;
  }
  kept.resize(entered);
  return {};
}

}  // namespace

FileSink walkSink(FileCollector& collector, int& count) {
  return {collector, true, &count, nullptr, nullptr, nullptr};
}

FileSink workerSink(FileCollector& collector, Allowance& allowance, const std::atomic<bool>& giveUp,
                    const std::atomic<bool>& wanted) {
  return {collector, false, nullptr, &allowance, &giveUp, &wanted};
}

ReadResult readMatch(Reader& reader, const DirectoryToRead& directory, const FileSink& sink,
                     Answer& answer) {
  FindHandle search;
  bool taken = false;
  if (answer.open != nullptr) {
    const std::unique_ptr<OpenMatch> open = std::move(answer.open);
    search = std::move(open->search);
    reader.record = open->record;
    taken = open->taken;
    if (open->memo != nullptr) {
      std::swap(reader.memo, open->memo);
    }
  } else {
    char* const name = reader.path + directory.directoryLength;
    copyBounded(name, MAX_PATH - directory.directoryLength, directory.component);
    search =
        FindHandle(beginSearch(reader.path, reader.search.typedLength, directory.level.verbatim,
                               false, &reader.record, reader.memo.get(), reader.examiners));
    *name = '\0';
    if (!search.valid()) {
      return endOfSearch(GetLastError());
    }
  }
  ReadResult result = matchEntries(reader, directory, sink, answer, search, taken);
  result.begun = true;
  return result;
}

bool readsDescent(bool recursive, std::size_t searchPathLength) {
  return recursive && levelDescends(roomOf(searchPathLength));
}

bool descentFollows(const ReadResult& matched) {
  return matched.end != ReadEnd::kFailed || matched.begun || !cannotOpenDirectory(matched.error);
}

// Those that may lead back are looked at once the search is closed, so that
// the identities take no descriptor while the search holds one.
ReadResult readDescent(Reader& reader, const DirectoryToRead& directory, const FileSink& sink,
                       Answer& answer, bool lastTry) {
  char* const name = reader.path + directory.directoryLength;
  const int room = roomOf(directory.directoryLength + std::strlen(directory.component));
  ReadResult ended;
  bool mayLeadBack = false;
  {
    copyBounded(name, 4, "*.*");
    WIN32_FIND_DATAA& record = reader.record;
    const FindHandle search(beginSearch(reader.path, reader.search.typedLength,
                                        directory.level.verbatim, true, &record, reader.memo.get(),
                                        reader.examiners));
    if (!search.valid()) {
      return endOfSearch(GetLastError());
    }
    do {
      if (givenUp(sink)) {
        return stopped();
      }
      copyBounded(name, static_cast<std::size_t>(room), record.cFileName);
      const SubdirectoryVerdict verdict = entersSubdirectory(
          record, name, room, reader.search.patternLength, directory.level.belowLink);
      if (verdict == SubdirectoryVerdict::kPassOver) {
        continue;
      }
      if (nameLost(record)) {
        // A subdirectory that cannot be entered by its name, told with its
        // separator.
        const std::size_t length = std::strlen(name);
        const char separator[] = {directory.level.separator, '\0'};
        copyBounded(name + length, static_cast<std::size_t>(room) - length, separator);
        const ReadResult met = meetLost(reader, sink, answer, !lastTry);
        if (met.end != ReadEnd::kComplete) {
          return met;
        }
        continue;
      }
      mayLeadBack = mayLeadBack || verdict == SubdirectoryVerdict::kLooksAtIdentity;
      const bool link = (record.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      const ReadResult kept = keepIn(answer, sink, [&] {
        answer.subdirectories.push_back(
            Subdirectory{appendName(answer.subdirectoryNames, name), link});
      });
      if (kept.end != ReadEnd::kComplete) {
        return kept;
      }
    } while (nextEntry(search.value, &record) != 0);
    ended = endOfSearch(GetLastError());
  }
  // What the walk keeps of a descent that ended early is walked too.
  if (mayLeadBack) {
    const ReadResult looked = passOverLoops(reader, directory, room, sink, answer, lastTry);
    if (looked.end != ReadEnd::kComplete) {
      return looked;
    }
  }
  return ended;
}

void tellLost(FileCollector& collector, Answer& answer) {
  const std::string& lost = answer.lost;
  for (std::size_t at = 0; at < lost.size(); at += std::strlen(lost.data() + at) + 1) {
    collector.cannotRead(lost.data() + at, ERROR_NO_UNICODE_TRANSLATION);
  }
  std::string().swap(answer.lost);
}
