// The walk: one loop over the directories still to visit, in the walk's
// order, with workers reading ahead of it where the process may run on more
// than one CPU, or where the reads wait.
//
// The frontier is the chain of directories from the top to the one the walk
// is in, each with the subdirectories its descent enters and how many of
// them the walk has visited. The loop takes the next subdirectory of the
// innermost directory that has one left, reports its files and adds it to
// the chain; a directory with none left is done and leaves it. So the walk is
// depth first, each subtree complete before the next sibling, subdirectories
// in the order the directory yields them; the stack does not grow with the
// depth, and no find handle stays open below a level.
//
// Workers read the directories that the walk will need first among those
// nobody has begun, the same way (read_directory.h), and keep what they find.
// The walk takes a worker's answer when it comes to that directory, waits
// for one that a worker is reading, and reads a directory itself that no
// worker has begun or that a worker gave back. The loop and the reads are
// the same with workers or none, so the rows and their order are those of
// one CPU.
#ifndef DIRPEEK_SEARCH_WALK_H_
#define DIRPEEK_SEARCH_WALK_H_

#include "search/collector_calls.h"
#include "search/walk_search.h"

// How many CPUs a walk reads ahead for: those the process may run on, up to
// 32, and one where that cannot be told.
int readAheadCpus();

// Walks `search` from the directory part of `path`, the search's path buffer
// (MAX_PATH bytes), whose first search.typedLength bytes are the top's
// directory part and whose final component the top matches; the walk reads
// its own directories in it. Reads ahead for `cpus` CPUs, none when it is 0,
// with as many workers as pay (walk_tuning.h). Reports to `collector` and
// returns the number of files reported. The workers are joined before it
// returns, and before an exception from the collector leaves it.
int walk(const WalkSearch& search, char* path, FileCollector& collector, int cpus);

#endif  // DIRPEEK_SEARCH_WALK_H_
