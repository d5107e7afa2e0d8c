// The listing's rows: path, size and local last-write time.
#ifndef DIRPEEK_LISTING_REPORT_H_
#define DIRPEEK_LISTING_REPORT_H_

#include <cstddef>
#include <cstdio>

#include "listing/file_list.h"
#include "listing/local_time.h"
#include "listing/row_writer.h"
#include "platform/win32.h"

// Thrown when rows could not be written: out of the search, by the collector
// at the batch whose rows failed, so that the walk ends there.
struct WriteError {
  int error;           // the errno value
  bool readerHasGone;  // the pipe written to has no reader any more (text_output.h)
};

// Writes the rows of the entries of `list`, in order, to `stream`, their times
// converted through `offsets`, their paths as `text` says. Throws WriteError
// when the stream reports a write error.
void writeList(std::FILE* stream, const FileList& list, LocalOffsets& offsets, PathText text);

// Writes `length` bytes of rows made already.
void writeRows(std::FILE* stream, const char* rows, std::size_t length);

// Flushes `stream`; throws WriteError when the stream reports a write error,
// then or before.
void flushRows(std::FILE* stream);

// writeList, then flushRows.
void printList(std::FILE* stream, const FileList& list, LocalOffsets& offsets, PathText text);

#endif  // DIRPEEK_LISTING_REPORT_H_
