// The listing's rows: path, size and local last-write time.
#ifndef DIRPEEK_LISTING_REPORT_H_
#define DIRPEEK_LISTING_REPORT_H_

#include <cstdio>

#include "listing/file_list.h"
#include "platform/win32.h"

// Thrown when rows could not be written: out of the search, by the collector
// at the batch whose rows failed, so that the walk ends there.
struct WriteError {
  int error;  // the errno value
};

// The local calendar time of a UTC stamp; year 0, January 1st, 0:00:00.000
// when the local conversion fails.
SYSTEMTIME localCalendarTime(const FILETIME& utcTime);

// Writes one row for `entry` to `stream`. Returns false when the stream
// reports a write error.
bool printEntry(std::FILE* stream, const FileEntry& entry);

// Writes the rows of the entries of `list`, in order, to `stream` and flushes
// it. Throws WriteError when the stream reports a write error.
void printList(std::FILE* stream, const FileList& list);

#endif  // DIRPEEK_LISTING_REPORT_H_
