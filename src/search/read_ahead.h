// The recursive walk with its directories read ahead on worker threads.
//
// For each directory, a worker makes exactly the calls that scanDirectory
// makes for it, with the same rules (walk_rules.h): the match with the final
// component, then the descent. It keeps the files that the match reports and
// the subdirectories that the descent enters, and those subdirectories are
// the next directories to read. The walk takes the answers in its own depth-
// first order, reports the files as scanDirectory would, and waits for an
// answer that a worker is preparing, or makes the calls itself for a
// directory that no worker has begun. Workers take the directories that the
// walk will need first, so that they stay just ahead of it.
//
// A worker's answer counts only when its calls succeeded or found nothing.
// One that failed otherwise (no access, a directory gone, descriptors or
// memory running out) is no answer, and neither is a directory whose files
// to report take more than 2 MiB: the walk makes those calls itself, and
// only its own failures count, as in scanDirectory. The walk reports the files of a
// directory that it reads itself as it finds them, so that a huge directory
// costs what it costs on one CPU. When one of the walk's own searches cannot
// begin for a lack of resources, memory included (or its descent fails for
// one), it holds the workers back and makes that search once more.
//
// What is read ahead is bounded: workers begin a directory only while fewer
// than 256 directories and 128 Ki entries are ahead of the walk, begun or
// ready, and wait until half the room is free again. Once 1 Mi entries are
// ahead, a worker pauses in the directory it is reading until half the room
// is free, unless that directory is the first that workers are reading, or
// the walk waits for it. Each worker has at most one find handle and one file
// handle open at a time, and gives its directory up at once when the walk
// ends or holds it back.
#ifndef DIRPEEK_SEARCH_READ_AHEAD_H_
#define DIRPEEK_SEARCH_READ_AHEAD_H_

#include "search/file_collector.h"
#include "search/file_search.h"

// How many worker threads a walk reads ahead with: one for each CPU the
// process may run on, or none when that is one.
int readAheadWorkers();

// Runs `search`, set up by FileSearch::start, with `workers` worker threads
// reading ahead. Reports to `collector` what scanDirectory would report, in
// its order, and returns their number. The workers are stopped and joined
// before it returns, and before an exception from the collector leaves it.
int walkAhead(FileSearch& search, FileCollector& collector, int workers);

#endif  // DIRPEEK_SEARCH_READ_AHEAD_H_
