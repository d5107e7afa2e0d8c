#ifndef DIRPEEK_LISTING_LIST_PATTERN_H_
#define DIRPEEK_LISTING_LIST_PATTERN_H_

// Searches one pattern to the end, then prints a row on standard output for
// each file found, in the order the search met them, and flushes them.
// Returns false, with errno telling why, when the rows could not be written.
// A pattern that finds nothing is no failure.
bool listPattern(const char* argument);

#endif  // DIRPEEK_LISTING_LIST_PATTERN_H_
