#include "platform/posix/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "listing/read_errors.h"
#include "search/walk_rules.h"

// Each errno value becomes the Win32 error Windows gives for its kind of
// failure, and so is passed over, retried or told as on Windows, told with a
// text of the listing's own.
TEST(Win32ErrorOf, GivesWhatWindowsGivesForEachKindOfFailure) {
  const struct {
    int error;
    DWORD win32;
    Failure kind;
  } cases[] = {
      {ENOENT, ERROR_PATH_NOT_FOUND, Failure::kPassedOver},
      {ENOTDIR, ERROR_PATH_NOT_FOUND, Failure::kPassedOver},
      {ELOOP, ERROR_PATH_NOT_FOUND, Failure::kPassedOver},
      {EACCES, ERROR_ACCESS_DENIED, Failure::kPassedOver},
      {EPERM, ERROR_ACCESS_DENIED, Failure::kPassedOver},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES, Failure::kShortOfResources},
      {ENFILE, ERROR_TOO_MANY_OPEN_FILES, Failure::kShortOfResources},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY, Failure::kShortOfResources},
      {ENOTCONN, ERROR_NETNAME_DELETED, Failure::kTold},
      {ECONNABORTED, ERROR_NETNAME_DELETED, Failure::kTold},
      {ECONNRESET, ERROR_NETNAME_DELETED, Failure::kTold},
      {ENETDOWN, ERROR_UNEXP_NET_ERR, Failure::kTold},
      {ENETUNREACH, ERROR_NETWORK_UNREACHABLE, Failure::kTold},
      {EHOSTUNREACH, ERROR_BAD_NETPATH, Failure::kTold},
      {ETIMEDOUT, ERROR_SEM_TIMEOUT, Failure::kTold},
      {ESTALE, ERROR_FILE_INVALID, Failure::kTold},
      {ENXIO, ERROR_NOT_READY, Failure::kTold},
      {EIO, ERROR_IO_DEVICE, Failure::kTold},
      {EBADMSG, ERROR_FILE_CORRUPT, Failure::kTold},
      {EINVAL, ERROR_READ_FAULT, Failure::kTold},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "errno " << c.error);
    const DWORD win32 = win32ErrorOf(c.error);
    EXPECT_EQ(win32, c.win32);
    EXPECT_EQ(failureOf(win32), c.kind);
    EXPECT_NE(readErrorText(win32), nullptr);
  }
}
