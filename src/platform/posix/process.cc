// GetCurrentProcess and GetProcessAffinityMask, as far as the search asks
// for them: how many CPUs the process may run on.
#include <sched.h>
#include <unistd.h>

#include "platform/win32.h"

HANDLE GetCurrentProcess() {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
}

// The masks have as many bits set as the process may run on CPUs, up to the
// mask's width: the lowest ones, as the count is what the caller needs.
BOOL GetProcessAffinityMask(HANDLE /*process*/, DWORD_PTR* processMask, DWORD_PTR* systemMask) {
#ifdef __linux__
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) {
    return 0;
  }
  const long count = CPU_COUNT(&cpus);
#else
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  if (count < 1) {
    return 0;
  }
#endif
  constexpr long kWidth = static_cast<long>(sizeof(DWORD_PTR) * 8);
  *processMask = count >= kWidth ? ~DWORD_PTR{0} : (DWORD_PTR{1} << count) - 1;
  *systemMask = *processMask;
  return 1;
}
