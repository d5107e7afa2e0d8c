// Owns one open find handle, so that it is closed however its level ends,
// an exception from the collector included.
#ifndef DIRPEEK_SEARCH_FIND_HANDLE_H_
#define DIRPEEK_SEARCH_FIND_HANDLE_H_

#include "platform/win32.h"

struct FindHandle {
  HANDLE value;

  explicit FindHandle(HANDLE handle) : value(handle) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (valid()) {
      FindClose(value);
    }
  }

  bool valid() const { return value != INVALID_HANDLE_VALUE; }
};

#endif  // DIRPEEK_SEARCH_FIND_HANDLE_H_
