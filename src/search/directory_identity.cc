#include "search/directory_identity.h"

#include "search/platform_calls.h"

bool readDirectoryIdentity(const char* path, std::size_t typedLength, bool verbatim,
                           DirectoryIdentity* identity) {
  const HANDLE handle = openForIdentity(path, typedLength, verbatim);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information;
  const bool read = GetFileInformationByHandle(handle, &information) != 0;
  const DWORD error = read ? 0 : GetLastError();
  CloseHandle(handle);
  if (!read) {
    SetLastError(error);
    return false;
  }
  *identity = DirectoryIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                                information.nFileIndexLow};
  return true;
}
