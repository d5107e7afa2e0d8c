// The file system of a directory's volume, from a handle of the directory:
// GetVolumeInformationByHandleW names the volume that the handle is on, a
// link's or a junction's target's, where GetVolumePathNameW would read the
// path's text and name the link's own.
#include <windows.h>

#include <cwchar>

#include "search/platform_calls.h"
#include "search/volume_stamps.h"

StampOffset stampsOfVolume(const WalkLevel& level) {
  // Its directory part followed by ".": the directory itself, opened as the
  // loop check opens it.
  char path[MAX_PATH + 1];
  writeDirectory(level, path);
  path[level.directoryLength] = '.';
  path[level.directoryLength + 1] = '\0';
  const HANDLE handle = openCodePagePath(path);
  if (handle == INVALID_HANDLE_VALUE) {
    return StampOffset::kOwn;
  }
  wchar_t fileSystem[MAX_PATH + 1];
  const BOOL named = GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, nullptr,
                                                   fileSystem, MAX_PATH + 1);
  CloseHandle(handle);
  if (named == 0) {
    return StampOffset::kOwn;
  }
  return std::wcscmp(fileSystem, L"FAT") == 0 || std::wcscmp(fileSystem, L"FAT32") == 0
             ? StampOffset::kOfTheMoment
             : StampOffset::kOwn;
}
