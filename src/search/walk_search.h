// What one walk searches: set up once from the pattern (FileSearch) before
// the walk begins, and read, never changed, by the walk, its reads and its
// workers, each through a reference to this one description.
#ifndef DIRPEEK_SEARCH_WALK_SEARCH_H_
#define DIRPEEK_SEARCH_WALK_SEARCH_H_

#include <cstddef>

struct WalkSearch {
  // The final component for the levels below the top, each "**" written as
  // '*' (FileSearch::pattern), and its length.
  const char* pattern;
  int patternLength;
  bool recursive;  // whether it descends
  // How much of every search path is the directory part as typed: the top's
  // directory part, which the platform reads as the user typed it.
  std::size_t typedLength;
};

#endif  // DIRPEEK_SEARCH_WALK_SEARCH_H_
