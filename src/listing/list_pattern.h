#ifndef DIRPEEK_LISTING_LIST_PATTERN_H_
#define DIRPEEK_LISTING_LIST_PATTERN_H_

// Searches one pattern and prints a row on standard output for each file
// found, in the order the search meets them: in batches while the search
// runs, and the rest when it is done, each batch flushed. A pattern that finds
// nothing is no failure. Returns how many directories could not be read, for
// an error other than being missing or without access, each said on standard
// error (the first few by name; listing/listing_collector.h): the listing is
// then incomplete. Throws WriteError (listing/report.h) at the first batch
// that could not be written, which ends the search there, and std::bad_alloc
// when memory runs out.
long listPattern(const char* argument);

#endif  // DIRPEEK_LISTING_LIST_PATTERN_H_
