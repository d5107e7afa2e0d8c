#include "listing/report.h"

SYSTEMTIME localCalendarTime(const FILETIME& utcTime) {
  SYSTEMTIME calendar{0, 1, 0, 1, 0, 0, 0, 0};
  FILETIME localTime;
  if (FileTimeToLocalFileTime(&utcTime, &localTime) != 0) {
    FileTimeToSystemTime(&localTime, &calendar);
  }
  return calendar;
}

bool printEntry(std::FILE* stream, const FileEntry& entry) {
  const SYSTEMTIME time = localCalendarTime(entry.lastWriteTime);
  // The row's two formats, written in one call.
  return std::fprintf(stream,
                      "%-32s %10lld "
                      "\t%4d-%02d-%02d %2d:%02d:%02d.%03d\n",
                      entry.path, entry.size, time.wYear, time.wMonth, time.wDay, time.wHour,
                      time.wMinute, time.wSecond, time.wMilliseconds) >= 0 &&
         std::ferror(stream) == 0;
}
