// A directory's records as the system gives them, a buffer at a time: the
// one place where the POSIX layer reads a directory. Two definitions, one
// linked in each build (the cache variable DIRPEEK_DIRECTORY_READER):
// directory_records-getdents.cc, which reads with getdents64 into the buffer
// itself (Linux), and directory_records-readdir.cc, which packs what readdir
// gives into the buffer (every POSIX system; on Linux too, where asked for).
// Either way a buffer holds whole records, each read back by nextRecord in
// the directory's own order.
#ifndef DIRPEEK_PLATFORM_POSIX_DIRECTORY_RECORDS_H_
#define DIRPEEK_PLATFORM_POSIX_DIRECTORY_RECORDS_H_

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>

// A directory open for reading its records. `fd` is the directory's
// descriptor, which the layer also examines entries relative to; it may be
// opened by the caller alone, for examining without reading (closeRecords
// closes it all the same).
struct DirectoryRecords {
  int fd = -1;
  DIR* stream = nullptr;  // readdir's, on `fd`; getdents64 reads `fd` itself
  int deferredError = 0;  // of a readdir after some records of a buffer, for the next read
};

// Opens the directory at the POSIX path `path`. Returns 0 or the errno value
// of the failure; `records` is then closed by closeRecords as it is.
int openRecords(const char* path, DirectoryRecords* records);

// Reads the next records into `buffer` of `size` bytes (aligned as new[]
// aligns, and of at least 32 KiB). Returns the bytes of records it holds, 0
// after the last, or -1 with errno set. A failure after some records is
// returned by the next call, so that no record read is lost.
ssize_t readRecords(DirectoryRecords* records, char* buffer, std::size_t size);

// The name of the record at `*at` of a buffer that readRecords filled, and
// its type (d_type, DT_UNKNOWN where the file system does not tell); moves
// `*at` on to the next record.
const char* nextRecord(const char* buffer, std::size_t* at, unsigned char* type);

// Closes the directory, if it is open.
void closeRecords(DirectoryRecords* records);

#endif  // DIRPEEK_PLATFORM_POSIX_DIRECTORY_RECORDS_H_
