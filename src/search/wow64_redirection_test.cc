// The walk's opens on 64-bit Windows: file-system redirection is turned off
// around each, and back on right after it, on the calling thread, but never
// for a path through Sysnative, which Windows documents as reachable only
// while redirection is on. The calls are counted here, in place of the
// definition that looks them up (linked in its stead), and passed on to
// Windows' own; under a 64-bit prefix the listing itself is checked too.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "search/platform_calls.h"

namespace {

using Disable = BOOL(WINAPI*)(PVOID*);
using Revert = BOOL(WINAPI*)(PVOID);

thread_local int disables = 0;  // asked for
thread_local int off = 0;       // turned off and not yet back on
thread_local int reverts = 0;
bool failDisable = false;

template <typename Call>
Call systemCall(const char* name) {
  return reinterpret_cast<Call>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

BOOL WINAPI countedDisable(PVOID* old) {
  ++disables;
  if (failDisable) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  const BOOL done = systemCall<Disable>("Wow64DisableWow64FsRedirection")(old);
  off += done != 0 ? 1 : 0;
  return done;
}

BOOL WINAPI countedRevert(PVOID old) {
  ++reverts;
  --off;
  return systemCall<Revert>("Wow64RevertWow64FsRedirection")(old);
}

void resetCounts() {
  disables = 0;
  off = 0;
  reverts = 0;
}

bool onWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) != 0 && wow64 != 0;
}

// The size of the file that `path` names, with the thread's redirection as
// it is; -1 when it is not there.
long long sizeWithRedirectionAsItIs(const wchar_t* path) {
  WIN32_FIND_DATAW data;
  const HANDLE handle = FindFirstFileW(path, &data);
  if (handle == INVALID_HANDLE_VALUE) {
    return -1;
  }
  FindClose(handle);
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

long long sizeFound(const char* path) {
  WIN32_FIND_DATAA record;
  const HANDLE handle = beginSearch(path, 0, false, &record, nullptr, 1);
  if (handle == INVALID_HANDLE_VALUE) {
    return -1;
  }
  FindClose(handle);
  return (static_cast<long long>(record.nFileSizeHigh) << 32) | record.nFileSizeLow;
}

}  // namespace

const Wow64Redirection& wow64Redirection() {
  static const Wow64Redirection calls{countedDisable, countedRevert};
  return calls;
}

TEST(Wow64Redirection, IsTurnedOffAroundEachOpenButOneThroughSysnative) {
  char directory[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, directory), 0u);
  const struct {
    const char* path;
    bool throughSysnative;
  } cases[] = {
      {"C:\\windows\\system32\\*", false},
      {"C:\\windows\\system32\\kernel32.dll", false},
      {"C:\\windows\\Sysnative\\*", true},
      {"C:\\WINDOWS\\SYSNATIVE\\kernel32.dll", true},
      {"c:/windows/sysnative/drivers/*.sys", true},
      {"C:\\windows\\sysnative", true},
      {"\\\\?\\C:\\windows\\sysnative\\*", true},
      // Windows takes ".." away before it looks: System32 itself.
      {"C:\\windows\\sysnative\\..\\system32\\*", false},
      {"C:\\windows\\sysnative2\\*", false},
      {"C:\\windows\\xsysnative\\*", false},
      {"C:\\windows\\system32\\sysnativ\\*", false},
      // Relative: the current directory's path comes first.
      {"sysnative\\*", true},
      {"x\\..\\Sysnative\\*.dll", true},
      {"*", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    resetCounts();
    WIN32_FIND_DATAA record;
    const HANDLE search = beginSearch(c.path, 0, false, &record, nullptr, 1);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
    }
    EXPECT_EQ(disables, c.throughSysnative ? 0 : 1) << "the search";
    EXPECT_EQ(off, 0) << "back on after the search";
    resetCounts();
    const HANDLE opened = openForIdentity(c.path, 0);
    if (opened != INVALID_HANDLE_VALUE) {
      CloseHandle(opened);
    }
    EXPECT_EQ(disables, c.throughSysnative ? 0 : 1) << "the identity's open";
    EXPECT_EQ(off, 0) << "back on after the open";
  }
  // The current directory is one through Sysnative in its own right.
  ASSERT_NE(SetCurrentDirectoryA("C:\\windows"), 0);
  resetCounts();
  WIN32_FIND_DATAA record;
  const HANDLE search = beginSearch("sysnative\\*", 0, false, &record, nullptr, 1);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
  }
  EXPECT_EQ(disables, 0);
  SetCurrentDirectoryA(directory);
}

TEST(Wow64Redirection, KeepsTheErrorOfTheOpen) {
  resetCounts();
  WIN32_FIND_DATAA record;
  SetLastError(0);
  EXPECT_EQ(beginSearch("C:\\windows\\no such directory\\*", 0, false, &record, nullptr, 1),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_PATH_NOT_FOUND});
  SetLastError(0);
  EXPECT_EQ(openForIdentity("C:\\windows\\no such directory", 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
  EXPECT_EQ(off, 0);
}

// On 64-bit Windows (a 64-bit prefix): the search finds System32's own file,
// and the thread's paths are redirected again right after it.
TEST(Wow64Redirection, FindsSystem32sOwnFilesAndTurnsItBackOn) {
  if (!onWow64()) {
    GTEST_SKIP() << "not a 32-bit process on 64-bit Windows";
  }
  const long long ownSize = sizeWithRedirectionAsItIs(L"C:\\windows\\sysnative\\kernel32.dll");
  const long long wow64Size = sizeWithRedirectionAsItIs(L"C:\\windows\\syswow64\\kernel32.dll");
  ASSERT_GT(ownSize, 0);
  ASSERT_NE(ownSize, wow64Size) << "the two kernel32.dll tell nothing apart";
  failDisable = false;
  EXPECT_EQ(sizeFound("C:\\windows\\system32\\kernel32.dll"), ownSize);
  EXPECT_EQ(sizeWithRedirectionAsItIs(L"C:\\windows\\system32\\kernel32.dll"), wow64Size)
      << "redirection left off after the search";
  const HANDLE opened = openForIdentity("C:\\windows\\system32", 0);
  ASSERT_NE(opened, INVALID_HANDLE_VALUE);
  CloseHandle(opened);
  EXPECT_EQ(sizeWithRedirectionAsItIs(L"C:\\windows\\system32\\kernel32.dll"), wow64Size)
      << "redirection left off after the identity's open";
  // Where it cannot be turned off, the search goes on as redirected.
  failDisable = true;
  resetCounts();
  EXPECT_EQ(sizeFound("C:\\windows\\system32\\kernel32.dll"), wow64Size);
  EXPECT_EQ(disables, 1);
  EXPECT_EQ(reverts, 0);
  failDisable = false;
}
