#include "search/directory_read_steps.h"

#include "search/walk_rules.h"

namespace {

bool failedShortOfResources(const ReadResult& result) {
  return result.end == ReadEnd::kFailed && failureOf(result.error) == Failure::kShortOfResources;
}

// Whether the walk makes a read that ended with `result` again: once more for
// any lack of resources, and where memory runs out on that last try too
// while workers still hold theirs, once again with them gone. The step that
// makes it again, or kDone where it is taken as it is.
ReadStep againFor(const DirectoryRead& read, const ReadResult& result) {
  const bool memory = isLackOfMemory(result.error);
  if (!failedShortOfResources(result) || (read.lastTry && !(memory && read.workersRead))) {
    return ReadStep::kDone;
  }
  return memory ? ReadStep::kMadeAgainAlone : ReadStep::kMadeAgainHeldBack;
}

// The walk takes a read that is not made again as it is, and goes on with
// `next`: memory that ran out ends the walk, and the first other failure but
// one passed over is told.
void takeAsItIs(DirectoryRead& read, const ReadResult& result, ReadStep next) {
  read.step = next;
  if (result.end != ReadEnd::kFailed) {
    return;
  }
  switch (failureOf(result.error)) {
    case Failure::kNone:
    case Failure::kPassedOver:
      return;
    case Failure::kShortOfResources:
      if (isLackOfMemory(result.error)) {
        read.step = ReadStep::kMemoryRanOut;
        return;
      }
      break;
    case Failure::kTold:
      break;
  }
  if (read.unread == 0) {
    read.unread = result.error;
  }
}

// The walk's match is read for good.
void matchTaken(DirectoryRead& read, const ReadResult& match) {
  read.matched = true;
  read.descends = read.descends && descentFollows(match);
  takeAsItIs(read, match, read.descends ? ReadStep::kDescent : ReadStep::kTold);
}

}  // namespace

DirectoryRead workerRead(bool descends) {
  DirectoryRead read;
  read.descends = descends;
  return read;
}

DirectoryRead walkRead(bool descends, bool workersRead) {
  DirectoryRead read;
  read.onWalk = true;
  read.workersRead = workersRead;
  read.lastTry = !workersRead;
  read.descends = descends;
  return read;
}

void matchRead(DirectoryRead& read, const ReadResult& match) {
  if (!read.onWalk) {
    // A directory that cannot be opened is so for the walk too: its answer
    // is complete, and empty.
    const bool follows = descentFollows(match);
    if (match.end != ReadEnd::kComplete && follows) {
      read.step = ReadStep::kDone;
      read.end = match.end;
      return;
    }
    read.matched = true;
    read.descends = read.descends && follows;
    read.step = read.descends ? ReadStep::kDescent : ReadStep::kDone;
    return;
  }
  if (!match.begun) {
    if (const ReadStep again = againFor(read, match); again != ReadStep::kDone) {
      read.step = again;
      return;
    }
  }
  if (match.leftOpen) {
    // Memory ran out partway, and the match cannot be made again: the walk
    // goes alone, and the match goes on from where it stopped, once more.
    read.step = ReadStep::kMatchResumedAlone;
    read.workersRead = false;
    read.lastTry = true;
    return;
  }
  matchTaken(read, match);
}

void matchResumedAlone(DirectoryRead& read, const ReadResult& match) {
  matchTaken(read, match);
}

void descentRead(DirectoryRead& read, const ReadResult& descent) {
  if (!read.onWalk) {
    read.step = ReadStep::kDone;
    read.end = descent.end;
    return;
  }
  if (const ReadStep again = againFor(read, descent); again != ReadStep::kDone) {
    read.step = again;
    return;
  }
  takeAsItIs(read, descent, ReadStep::kTold);
}

void madeAgain(DirectoryRead& read) {
  if (read.step == ReadStep::kMadeAgainAlone) {
    read.workersRead = false;
  }
  read.lastTry = true;
  read.step = read.matched ? ReadStep::kDescent : ReadStep::kMatch;
}

void told(DirectoryRead& read) {
  read.step = ReadStep::kDone;
  read.end = ReadEnd::kComplete;
}
