// The calling thread's last error, each thread's own, as on Windows.
#include "platform/win32.h"

namespace {
thread_local DWORD lastError = 0;
}  // namespace

DWORD GetLastError() {
  return lastError;
}

void SetLastError(DWORD error) {
  lastError = error;
}
