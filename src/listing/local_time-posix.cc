// Local time on the port, whose conversion takes each stamp's own offset,
// and whose volumes all keep UTC.
#include "listing/local_time.h"

BOOL stampToLocalTime(const FILETIME* utcTime, FILETIME* localTime) {
  return FileTimeToLocalFileTime(utcTime, localTime);
}

bool byBiasOfTheMoment(LocalOffsets& /*offsets*/, const FILETIME& /*utcTime*/,
                       SYSTEMTIME* /*calendar*/) {
  return false;
}
