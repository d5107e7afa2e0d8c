#include "search/directory_identity.h"

#include "search/platform_calls.h"

bool readDirectoryIdentity(const char* path, std::size_t typedLength, DirectoryIdentity* identity) {
  const HANDLE handle = openForIdentity(path, typedLength);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(handle, &information) == 0) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    return false;
  }
  DirectoryIdentity found{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                          information.nFileIndexLow};
  // Where there is no FILE_ID_INFO, the index alone.
  found.hasFileId = readFileId(handle, &found.fileIdVolume, found.fileId);
  CloseHandle(handle);
  *identity = found;
  return true;
}
