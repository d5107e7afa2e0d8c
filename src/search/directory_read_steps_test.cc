// The steps of a directory's read, on recorded reads: for each, the steps it
// takes, the error it tells and how it ends, as the walk would make them.
#include "search/directory_read_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ReadResult complete(bool begun = true) {
  return {ReadEnd::kComplete, 0, begun, false};
}
ReadResult failed(DWORD error, bool begun = false) {
  return {ReadEnd::kFailed, error, begun, false};
}
ReadResult leftOpen() {
  return {ReadEnd::kFailed, ERROR_NOT_ENOUGH_MEMORY, true, true};
}
ReadResult ended(ReadEnd end) {
  return {end, 0, true, false};
}

const char* nameOf(ReadStep step) {
  switch (step) {
    case ReadStep::kMatch:
      return "match";
    case ReadStep::kMatchResumedAlone:
      return "resumed alone";
    case ReadStep::kDescent:
      return "descent";
    case ReadStep::kMadeAgainHeldBack:
      return "again held back";
    case ReadStep::kMadeAgainAlone:
      return "again alone";
    case ReadStep::kMemoryRanOut:
      return "out of memory";
    case ReadStep::kTold:
      return "told";
    case ReadStep::kDone:
      return "done";
  }
  return "?";
}

enum class Who { kWorker, kWalkWithWorkers, kWalkAlone };

struct Case {
  const char* what;
  Who who;
  std::vector<ReadResult> reads;  // what each read ended with, in turn
  std::string steps;              // the steps taken, the last included
  DWORD told = 0;
  ReadEnd end = ReadEnd::kComplete;
};

// Makes the steps as the walk does, each read ending as `reads` recorded.
std::string stepsOf(const Case& c, DirectoryRead& read) {
  std::string steps;
  std::size_t next = 0;
  const auto nextRead = [&]() { return next < c.reads.size() ? c.reads[next++] : complete(); };
  for (int made = 0; made < 20; ++made) {
    steps += nameOf(read.step);
    switch (read.step) {
      case ReadStep::kMatch:
        matchRead(read, nextRead());
        break;
      case ReadStep::kMatchResumedAlone:
        matchResumedAlone(read, nextRead());
        break;
      case ReadStep::kDescent:
        descentRead(read, nextRead());
        break;
      case ReadStep::kMadeAgainHeldBack:
      case ReadStep::kMadeAgainAlone:
        madeAgain(read);
        break;
      case ReadStep::kTold:
        told(read);
        break;
      case ReadStep::kMemoryRanOut:
      case ReadStep::kDone:
        EXPECT_EQ(next, c.reads.size()) << "reads left over";
        return steps;
    }
    steps += ", ";
  }
  return steps + "...";
}

TEST(DirectoryReadSteps, DecideWhatFollowsEachRead) {
  constexpr DWORD kFiles = ERROR_TOO_MANY_OPEN_FILES;
  constexpr DWORD kMemory = ERROR_NOT_ENOUGH_MEMORY;
  constexpr DWORD kGone = ERROR_NETNAME_DELETED;
  constexpr DWORD kDevice = ERROR_NOT_READY;
  const Who worker = Who::kWorker;
  const Who withWorkers = Who::kWalkWithWorkers;
  const Who alone = Who::kWalkAlone;
  const std::vector<Case> cases = {
      {"complete", withWorkers, {complete(), complete()}, "match, descent, told, done"},
      {"no directory at all: no descent",
       withWorkers,
       {failed(ERROR_PATH_NOT_FOUND)},
       "match, told, done"},
      {"a malformed final component: the descent is read",
       withWorkers,
       {failed(ERROR_INVALID_NAME), complete()},
       "match, descent, told, done"},
      {"a match that could not begin for descriptors, made again held back",
       withWorkers,
       {failed(kFiles), complete(), complete()},
       "match, again held back, match, descent, told, done"},
      {"a match that began is never made again: its failure is told",
       withWorkers,
       {failed(kFiles, true), complete()},
       "match, descent, told, done",
       kFiles},
      {"a descent made again reads the descent alone",
       withWorkers,
       {complete(), failed(kFiles), complete()},
       "match, descent, again held back, descent, told, done"},
      {"held back, and short again: taken as it is, and told",
       withWorkers,
       {complete(), failed(kFiles), failed(kFiles)},
       "match, descent, again held back, descent, told, done",
       kFiles},
      {"held back, then out of memory while the workers hold theirs: again alone",
       withWorkers,
       {failed(kFiles), failed(kMemory), complete(), complete()},
       "match, again held back, match, again alone, match, descent, told, done"},
      {"memory that runs out with the workers gone ends the walk",
       withWorkers,
       {complete(), failed(kMemory), failed(kMemory)},
       "match, descent, again alone, descent, out of memory"},
      {"alone, a lack of descriptors is taken as it is",
       alone,
       {failed(kFiles), complete()},
       "match, descent, told, done",
       kFiles},
      {"alone, memory that runs out ends the walk",
       alone,
       {failed(kMemory)},
       "match, out of memory"},
      {"a match left open goes on alone, once",
       withWorkers,
       {leftOpen(), complete(), complete()},
       "match, resumed alone, descent, told, done"},
      {"a match left open on one CPU goes on too",
       alone,
       {leftOpen(), complete(), complete()},
       "match, resumed alone, descent, told, done"},
      {"the resumed match short of memory again ends the walk",
       withWorkers,
       {leftOpen(), leftOpen()},
       "match, resumed alone, out of memory"},
      {"after going alone, a descent short of memory is not made again",
       withWorkers,
       {leftOpen(), complete(), failed(kMemory)},
       "match, resumed alone, descent, out of memory"},
      {"the first failure is told, not the descent's",
       withWorkers,
       {failed(kGone, true), failed(kDevice)},
       "match, descent, told, done",
       kGone},
      {"the descent's failure is told where the match had none",
       alone,
       {complete(), failed(kDevice)},
       "match, descent, told, done",
       kDevice},
      {"a failure passed over is not told",
       alone,
       {failed(ERROR_ACCESS_DENIED, true), failed(ERROR_ACCESS_DENIED)},
       "match, descent, told, done"},
      {"a worker's complete read", worker, {complete(), complete()}, "match, descent, done"},
      {"a worker's match that failed is the walk's",
       worker,
       {failed(kFiles)},
       "match, done",
       0,
       ReadEnd::kFailed},
      {"a worker's match handed over",
       worker,
       {ended(ReadEnd::kHandedOver)},
       "match, done",
       0,
       ReadEnd::kHandedOver},
      {"a worker's read of no directory is complete, and empty",
       worker,
       {failed(ERROR_PATH_NOT_FOUND)},
       "match, done"},
      {"a worker's descent that stopped is the walk's",
       worker,
       {complete(), ended(ReadEnd::kStopped)},
       "match, descent, done",
       0,
       ReadEnd::kStopped},
  };
  for (const Case& c : cases) {
    DirectoryRead read =
        c.who == Who::kWorker ? workerRead(true) : walkRead(true, c.who == Who::kWalkWithWorkers);
    EXPECT_EQ(stepsOf(c, read), c.steps) << c.what;
    EXPECT_EQ(read.unread, c.told) << c.what;
    if (read.step == ReadStep::kDone) {
      EXPECT_EQ(read.end, c.end) << c.what;
    }
  }
}

TEST(DirectoryReadSteps, ALevelThatDoesNotDescendReadsItsMatchAlone) {
  DirectoryRead walk = walkRead(false, true);
  matchRead(walk, complete());
  EXPECT_EQ(walk.step, ReadStep::kTold);
  DirectoryRead worker = workerRead(false);
  matchRead(worker, complete());
  EXPECT_EQ(worker.step, ReadStep::kDone);
  EXPECT_EQ(worker.end, ReadEnd::kComplete);
}

}  // namespace
