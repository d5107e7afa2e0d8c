#include "listing/read_errors.h"

#include <cstdio>
#include <cstring>

namespace {

struct ReadErrorText {
  DWORD error;
  const char* text;
};

// Written here rather than taken from the system, so that Windows and the
// POSIX port say the same thing: the port gives the Win32 error Windows would
// give for the failure (platform/posix/errors.cc).
constexpr ReadErrorText kTexts[] = {
    {ERROR_FILE_NOT_FOUND, "no such file"},
    {ERROR_PATH_NOT_FOUND, "no such directory"},
    {ERROR_TOO_MANY_OPEN_FILES, "too many open files"},
    {ERROR_ACCESS_DENIED, "access denied"},
    {ERROR_NOT_ENOUGH_MEMORY, "out of memory"},
    {ERROR_OUTOFMEMORY, "out of memory"},
    {ERROR_INVALID_DRIVE, "no such drive"},
    {ERROR_NOT_READY, "the device is not ready"},
    {ERROR_CRC, "data error (cyclic redundancy check)"},
    {ERROR_READ_FAULT, "the device cannot be read"},
    {ERROR_GEN_FAILURE, "the device does not work"},
    {ERROR_BAD_NETPATH, "the network path was not found"},
    {ERROR_NETWORK_BUSY, "the network is busy"},
    {ERROR_DEV_NOT_EXIST, "the network resource is no longer available"},
    {ERROR_BAD_NET_RESP, "the server does not answer as it should"},
    {ERROR_UNEXP_NET_ERR, "unexpected network error"},
    {ERROR_NETNAME_DELETED, "the network name is no longer available"},
    {ERROR_NETWORK_ACCESS_DENIED, "network access denied"},
    {ERROR_BAD_NET_NAME, "the network name was not found"},
    {ERROR_SEM_TIMEOUT, "timed out"},
    {ERROR_INVALID_NAME, "the name is not valid"},
    {ERROR_BAD_PATHNAME, "the path is not valid"},
    {ERROR_FILENAME_EXCED_RANGE, "the name is too long"},
    {ERROR_DIRECTORY, "not a directory"},
    {ERROR_FILE_INVALID, "the file is no longer valid (stale)"},
    {ERROR_IO_DEVICE, "I/O device error"},
    {ERROR_NETWORK_UNREACHABLE, "the network cannot be reached"},
    {ERROR_CONNECTION_ABORTED, "the connection was aborted"},
    {ERROR_FILE_CORRUPT, "the file or directory is corrupted"},
    {ERROR_DISK_CORRUPT, "the disk is corrupted"},
    {ERROR_NO_SYSTEM_RESOURCES, "insufficient system resources"},
    {ERROR_NONPAGED_SYSTEM_RESOURCES, "insufficient system resources"},
    {ERROR_PAGED_SYSTEM_RESOURCES, "insufficient system resources"},
    {ERROR_WORKING_SET_QUOTA, "insufficient quota"},
    {ERROR_PAGEFILE_QUOTA, "insufficient quota"},
    {ERROR_COMMITMENT_LIMIT, "the paging file is too small"},
    {ERROR_CANT_ACCESS_FILE, "the system cannot access the file"},
    {ERROR_CANT_RESOLVE_FILENAME, "the name cannot be resolved"},
    // An entry whose name the code page cannot hold and that has no short name.
    {ERROR_NO_UNICODE_TRANSLATION, "its name is not in the code page, and it has no short name"},
};

}  // namespace

const char* readErrorText(DWORD error) {
  for (const ReadErrorText& entry : kTexts) {
    if (entry.error == error) {
      return entry.text;
    }
  }
  return nullptr;
}

const char* readErrorReason(DWORD error, char* out) {
  if (const char* text = readErrorText(error); text != nullptr) {
    return text;
  }
  const auto number = static_cast<unsigned long>(error);
  // Room for " (error 4294967295)".
  constexpr std::size_t kNumberBytes = 20;
  if (systemErrorWords(error, out, kReasonBytes - kNumberBytes)) {
    const std::size_t length = std::strlen(out);
    std::snprintf(out + length, kReasonBytes - length, " (error %lu)", number);
  } else {
    std::snprintf(out, kReasonBytes, "error %lu", number);
  }
  return out;
}
