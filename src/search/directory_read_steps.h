// The steps of reading one directory of the walk: what comes after each read
// of it, decided from what that read ended with (ReadResult), for a worker's
// read and for the walk's own.
//
// A directory is read as its match, then its descent (read_directory.h).
// A worker's read ends at the first of the two that does not complete, for
// the walk to read the directory itself. The walk's own read goes on:
// - a read that fails for a lack of resources while workers read ahead is
//   made once more, with them held back and idle, or gone where it was
//   memory that ran out; and where memory runs out on that last try too while
//   the workers still hold theirs, once again with them gone. A match is made
//   again only if it could not begin: the files it reported stay reported.
// - where memory runs out partway through the match, and the platform's
//   search goes on from there (ReadResult::leftOpen), the workers go and the
//   match goes on alone from where it stopped, once.
// - a read that is not made again is taken as far as it went: memory that ran
//   out ends the walk, as on one CPU, and the first other failure but one
//   passed over is told, once the directory has been read.
//
// The caller makes each step (walk.cc); the functions here only decide.
#ifndef DIRPEEK_SEARCH_DIRECTORY_READ_STEPS_H_
#define DIRPEEK_SEARCH_DIRECTORY_READ_STEPS_H_

#include "platform/win32.h"
#include "search/read_directory.h"

// The step to make next.
enum class ReadStep : unsigned char {
  kMatch,              // read the match, from its first entry or a worker's
  kMatchResumedAlone,  // let the workers go, and go on with the match left open
  kDescent,            // read the descent
  kMadeAgainHeldBack,  // let the answer go, hold the workers back, read again
  kMadeAgainAlone,     // let the answer go and the workers too, read again
  kMemoryRanOut,       // memory ran out where nothing can give way: the walk ends
  kTold,               // tell what the directory's reading could not read
  kDone,               // nothing more to read: `end` says how it ended
};

struct DirectoryRead {
  ReadStep step = ReadStep::kMatch;
  bool onWalk = false;  // the walk's own read, or a worker's
  // The walk's: whether workers read ahead and hold what they have read, and
  // whether a read that fails is taken as it is, but for memory while
  // workers hold theirs (the workers have been held back or are gone).
  bool workersRead = false;
  bool lastTry = false;
  bool matched = false;              // the match is read for good
  bool descends = false;             // the descent is to be read
  DWORD unread = 0;                  // the walk's: the first error to tell of, or 0
  ReadEnd end = ReadEnd::kComplete;  // once done
};

// A worker's read of a directory whose descent is read where `descends`
// (readsDescent), and the walk's own, while `workersRead` or not.
DirectoryRead workerRead(bool descends);
DirectoryRead walkRead(bool descends, bool workersRead);

// The moves: each takes the state after its step, with what the step's read
// ended with, and sets the next step.
void matchRead(DirectoryRead& read, const ReadResult& match);
void matchResumedAlone(DirectoryRead& read, const ReadResult& match);
void descentRead(DirectoryRead& read, const ReadResult& descent);
// After kMadeAgainHeldBack or kMadeAgainAlone: the read begins again where it
// must be made again, the match unless it is read.
void madeAgain(DirectoryRead& read);
void told(DirectoryRead& read);

#endif  // DIRPEEK_SEARCH_DIRECTORY_READ_STEPS_H_
