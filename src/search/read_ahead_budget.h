// The read-ahead budget: what the workers keep ahead of the walk, all
// directories together (their nodes, the rows of their files, and their
// subdirectory lists), and what one worker may keep of the directory it
// reads.
//
// Workers begin no directory while kBudget is ahead. A worker may keep
// kKeptAlways of the directory it reads, and more, a chunk at a time, only
// as long as the budget has room for it; a directory with more to keep is
// the walk's to read, which reports the files as it finds them, so that a
// huge directory costs what it costs on one CPU. So what is ahead stays below
// kBudget plus kKeptAlways a worker. The budget is what lets the workers stay
// far enough ahead that a large directory is read before the walk comes to
// it. Once it is full, workers begin nothing until the walk has taken what is
// ahead down to kBudgetResumes: they then go on together, rather than each
// being woken for every directory the walk takes.
#ifndef DIRPEEK_SEARCH_READ_AHEAD_BUDGET_H_
#define DIRPEEK_SEARCH_READ_AHEAD_BUDGET_H_

#include <atomic>
#include <cstddef>

inline constexpr std::size_t kBudget = 6 * 1024 * 1024;
inline constexpr std::size_t kBudgetResumes = kBudget - kBudget / 4;
inline constexpr std::size_t kKeptAlways = 256 * 1024;
inline constexpr std::size_t kBudgetChunk = 64 * 1024;

// What a worker may keep of one directory: the bytes it has been granted,
// and, past those, what it can take from the shared budget of all that is
// read ahead while the budget has room.
struct Allowance {
  std::size_t granted;
  std::size_t taken = 0;  // of those, taken from the budget
  std::atomic<std::size_t>* ahead;  // what is ahead of the walk, of kBudget at most

  // Whether the answer may hold `bytes`, taking more from the budget where
  // it needs to.
  bool allows(std::size_t bytes);
};

struct ReadAheadBudget {
  // What is ahead of the walk: changed under the workers' lock, but for what
  // a worker takes from it while it reads and charges down a chain.
  std::atomic<std::size_t> ahead{0};
  // Until what is ahead is down to kBudgetResumes: set by anyone, cleared
  // under the workers' lock.
  std::atomic<bool> full{false};
  // A worker found no memory to begin a directory: changed under the lock,
  // cleared when something is queued or the walk frees some.
  std::atomic<bool> memoryShort{false};
};

// Whether the budget lets workers begin a directory: under the lock, or as a
// hint to a worker reading down a chain.
inline bool hasRoom(const ReadAheadBudget& budget) {
  return !budget.memoryShort && !budget.full && budget.ahead < kBudget;
}

// Counts `bytes` more as ahead of the walk: under the lock, or by a worker
// reading down a chain.
void charge(ReadAheadBudget& budget, std::size_t bytes);

// What a worker may keep of the directory it begins.
inline Allowance allowanceFor(ReadAheadBudget& budget) {
  return Allowance{kKeptAlways, 0, &budget.ahead};
}

// The walk takes `charged` bytes from what is ahead. True when the workers
// may go on again: the caller then clears the budget's flags under the lock
// (resume) and wakes them.
bool discharge(ReadAheadBudget& budget, std::size_t charged);
void resume(ReadAheadBudget& budget);

// Nothing is ahead any more: the workers went with all they held.
void clearAhead(ReadAheadBudget& budget);

#endif  // DIRPEEK_SEARCH_READ_AHEAD_BUDGET_H_
