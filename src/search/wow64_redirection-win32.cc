// The file-system redirection calls of a 32-bit program on 64-bit Windows,
// looked up at run time, where the process is such a program.
#include <windows.h>

#include "search/platform_calls.h"

const Wow64Redirection& wow64Redirection() {
  static const Wow64Redirection calls = [] {
    Wow64Redirection found{nullptr, nullptr};
    // Only a 32-bit process on 64-bit Windows is redirected; elsewhere the
    // calls, where they are, only fail, and a search need not look for
    // Sysnative in its path.
    BOOL wow64 = FALSE;
    if (IsWow64Process(GetCurrentProcess(), &wow64) == 0 || wow64 == FALSE) {
      return found;
    }
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    if (kernel32 == nullptr) {
      return found;
    }
    // Through a plain pointer: a FARPROC is converted to the call's type.
    const auto disable =
        reinterpret_cast<void*>(GetProcAddress(kernel32, "Wow64DisableWow64FsRedirection"));
    const auto revert =
        reinterpret_cast<void*>(GetProcAddress(kernel32, "Wow64RevertWow64FsRedirection"));
    if (disable != nullptr && revert != nullptr) {
      found.disable = reinterpret_cast<BOOL(WINAPI*)(PVOID*)>(disable);
      found.revert = reinterpret_cast<BOOL(WINAPI*)(PVOID)>(revert);
    }
    return found;
  }();
  return calls;
}
