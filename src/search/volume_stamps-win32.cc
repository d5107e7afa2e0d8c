// The file system of a directory's volume, from a handle of the directory:
// GetVolumeInformationByHandleW names the volume that the handle is on, a
// link's or a junction's target's, where GetVolumePathNameW would read the
// path's text and name the link's own.
#include <windows.h>

#include <cwchar>

#include "search/platform_calls.h"
#include "search/volume_stamps.h"

StampOffset stampsOfVolume(const WalkLevel& level) {
  // The directory itself, opened as the loop check opens it.
  char path[MAX_PATH + 1];
  writeDirectoryItself(level, path);
  const WalkLevel* top = &level;
  while (top->parent != nullptr) {
    top = top->parent;
  }
  const HANDLE handle = openCodePagePath(path, top->directoryLength, level.verbatim);
  if (handle == INVALID_HANDLE_VALUE) {
    return StampOffset::kOwn;
  }
  wchar_t fileSystem[MAX_PATH + 1];
  const BOOL named = GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, nullptr,
                                                   fileSystem, MAX_PATH + 1);
  // A share names the file system of the server's volume, whose stamps the
  // server gives in UTC: a directory whose final path is a UNC path keeps
  // each stamp's own offset, whatever the server's file system. The buffer
  // holds any path that dirpeek reaches through a mapped drive too: its own
  // 259 characters, and the server's and share's names in place of the
  // drive.
  constexpr DWORD kFinalRoom = 1024;
  wchar_t finalPath[kFinalRoom];
  const DWORD finalLength = GetFinalPathNameByHandleW(handle, finalPath, kFinalRoom, VOLUME_NAME_DOS);
  CloseHandle(handle);
  const bool share = finalLength != 0 && finalLength < kFinalRoom &&
                     std::wcsncmp(finalPath, L"\\\\?\\UNC\\", 8) == 0;
  if (named == 0 || share) {
    return StampOffset::kOwn;
  }
  return std::wcscmp(fileSystem, L"FAT") == 0 || std::wcscmp(fileSystem, L"FAT32") == 0
             ? StampOffset::kOfTheMoment
             : StampOffset::kOwn;
}
