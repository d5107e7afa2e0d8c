// CreateFileA, GetFileInformationByHandle and CloseHandle, as far as the
// search asks for them: a handle that tells what a path names, followed
// through links, and its identity. The handle is an O_PATH descriptor; the
// volume serial number is the device number folded to 32 bits and the file
// index is the inode number.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "platform/posix/errors.h"
#include "platform/posix/search_path.h"
#include "platform/win32.h"

namespace {

// The handle for the POSIX path `posix`.
HANDLE openHandle(const std::string& posix) {
#ifdef O_PATH
  const int fd = open(posix.c_str(), O_PATH | O_CLOEXEC);
#else
  const int fd = open(posix.c_str(), O_RDONLY | O_CLOEXEC);
#endif
  if (fd < 0) {
    SetLastError(win32ErrorOf(errno));
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd));
}

HANDLE outOfMemory() {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE PortCreateFile(std::string_view typed, const char* found) {
  try {
    std::string path(typed);
    path += found;
    return openHandle(
        posixPath(path.c_str(), path.c_str() + typed.size(), path.c_str() + path.size()));
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
}

// The whole path is typed text.
HANDLE CreateFileA(const char* path, DWORD /*desiredAccess*/, DWORD /*shareMode*/,
                   SECURITY_ATTRIBUTES* /*securityAttributes*/, DWORD /*creationDisposition*/,
                   DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
  try {
    const char* end = path + std::strlen(path);
    return openHandle(posixPath(path, end, end));
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
  struct stat status;
  if (fstat(static_cast<int>(reinterpret_cast<std::intptr_t>(file)), &status) != 0) {
    SetLastError(win32ErrorOf(errno));
    return 0;
  }
  *information = BY_HANDLE_FILE_INFORMATION{};
  const auto device = static_cast<std::uint64_t>(status.st_dev);
  const auto inode = static_cast<std::uint64_t>(status.st_ino);
  information->dwFileAttributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
  information->nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
  information->nFileIndexHigh = static_cast<DWORD>(inode >> 32);
  information->nFileIndexLow = static_cast<DWORD>(inode);
  return 1;
}

BOOL CloseHandle(HANDLE object) {
  return close(static_cast<int>(reinterpret_cast<std::intptr_t>(object))) == 0 ? 1 : 0;
}
