// Owns one open find handle, so that it is closed however its search ends,
// an exception from the collector included. The handle moves with its
// search: from a worker that hands its match over to the walk that goes on
// with it.
#ifndef DIRPEEK_SEARCH_FIND_HANDLE_H_
#define DIRPEEK_SEARCH_FIND_HANDLE_H_

#include "platform/win32.h"

struct FindHandle {
  HANDLE value = INVALID_HANDLE_VALUE;

  FindHandle() = default;
  explicit FindHandle(HANDLE handle) : value(handle) {}
  FindHandle(FindHandle&& other) noexcept : value(other.value) {
    other.value = INVALID_HANDLE_VALUE;
  }
  FindHandle& operator=(FindHandle&& other) noexcept {
    if (this != &other) {
      close();
      value = other.value;
      other.value = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  ~FindHandle() { close(); }

  bool valid() const { return value != INVALID_HANDLE_VALUE; }
  void close() {
    if (valid()) {
      FindClose(value);
      value = INVALID_HANDLE_VALUE;
    }
  }
};

#endif  // DIRPEEK_SEARCH_FIND_HANDLE_H_
