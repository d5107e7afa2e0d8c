// The offset that a directory's stamps take in local time, by the file
// system of the volume that holds it (StampOffset, search/collector_calls.h).
#ifndef DIRPEEK_SEARCH_VOLUME_STAMPS_H_
#define DIRPEEK_SEARCH_VOLUME_STAMPS_H_

#include "search/collector_calls.h"
#include "search/loop_check.h"

// Asked once for each volume the walk meets: at the top of each pattern,
// and at a link or a junction, the only way into another volume's root below
// it (a mounted folder is a reparse point too); a directory below takes its
// parent's.
//
// On Windows, StampOffset::kOfTheMoment where the file-system name of the
// volume that holds the directory of `level` is FAT or FAT32, which keep
// local time, and kOwn on every other (NTFS, ReFS, exFAT, a share's) and where
// the name cannot be read. On the port, always kOwn: every volume there
// keeps UTC, or is given in UTC by the kernel.
StampOffset stampsOfVolume(const WalkLevel& level);

#endif  // DIRPEEK_SEARCH_VOLUME_STAMPS_H_
