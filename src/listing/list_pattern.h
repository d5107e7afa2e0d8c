#ifndef DIRPEEK_LISTING_LIST_PATTERN_H_
#define DIRPEEK_LISTING_LIST_PATTERN_H_

// Searches one pattern to the end, then prints a row on standard output for
// each file found, in the order the search met them.
void listPattern(const char* argument);

#endif  // DIRPEEK_LISTING_LIST_PATTERN_H_
