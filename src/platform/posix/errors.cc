#include "platform/posix/errors.h"

#include <cerrno>

DWORD win32ErrorOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    // The server's session is gone (sshfs, NFS, SMB): Windows says the
    // network name is no longer available.
    case ENOTCONN:
    case ECONNABORTED:
    case ECONNRESET:
      return ERROR_NETNAME_DELETED;
    case ENETDOWN:
    case ENETRESET:
      return ERROR_UNEXP_NET_ERR;
    case ENETUNREACH:
      return ERROR_NETWORK_UNREACHABLE;
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ECONNREFUSED:
      return ERROR_BAD_NETPATH;
    case ETIMEDOUT:
      return ERROR_SEM_TIMEOUT;
    // A handle to what the server no longer has (NFS).
    case ESTALE:
      return ERROR_FILE_INVALID;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return ERROR_NOT_READY;
    case EIO:
      return ERROR_IO_DEVICE;
#ifdef EUCLEAN
    case EUCLEAN:
#endif
    case EBADMSG:
      return ERROR_FILE_CORRUPT;
    default:
      return ERROR_READ_FAULT;
  }
}
