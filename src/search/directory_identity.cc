#include "search/directory_identity.h"

bool readDirectoryIdentity(const char* path, const TypedPart& typed, DirectoryIdentity* identity) {
  // No access is asked for: the handle only answers what it is. Backup
  // semantics let it open a directory.
  const HANDLE handle =
      CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, typedPartHint(&typed));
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
