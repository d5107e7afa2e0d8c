#include "platform/posix/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "listing/read_errors.h"
#include "search/walk_rules.h"

// Each errno value becomes the Win32 error Windows gives for its kind of
// failure, and so is passed over, retried or told as on Windows, told with a
// text of the listing's own.
TEST(Win32ErrorOf, GivesWhatWindowsGivesForEachKindOfFailure) {
  enum class Kind { kPassedOver, kResources, kTold };
  const struct {
    int error;
    DWORD win32;
    Kind kind;
  } cases[] = {
      {ENOENT, ERROR_PATH_NOT_FOUND, Kind::kPassedOver},
      {ENOTDIR, ERROR_PATH_NOT_FOUND, Kind::kPassedOver},
      {ELOOP, ERROR_PATH_NOT_FOUND, Kind::kPassedOver},
      {EACCES, ERROR_ACCESS_DENIED, Kind::kPassedOver},
      {EPERM, ERROR_ACCESS_DENIED, Kind::kPassedOver},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES, Kind::kResources},
      {ENFILE, ERROR_TOO_MANY_OPEN_FILES, Kind::kResources},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY, Kind::kResources},
      {ENOTCONN, ERROR_NETNAME_DELETED, Kind::kTold},
      {ECONNABORTED, ERROR_NETNAME_DELETED, Kind::kTold},
      {ECONNRESET, ERROR_NETNAME_DELETED, Kind::kTold},
      {ENETDOWN, ERROR_UNEXP_NET_ERR, Kind::kTold},
      {ENETUNREACH, ERROR_NETWORK_UNREACHABLE, Kind::kTold},
      {EHOSTUNREACH, ERROR_BAD_NETPATH, Kind::kTold},
      {ETIMEDOUT, ERROR_SEM_TIMEOUT, Kind::kTold},
      {ESTALE, ERROR_FILE_INVALID, Kind::kTold},
      {ENXIO, ERROR_NOT_READY, Kind::kTold},
      {EIO, ERROR_IO_DEVICE, Kind::kTold},
      {EBADMSG, ERROR_FILE_CORRUPT, Kind::kTold},
      {EINVAL, ERROR_READ_FAULT, Kind::kTold},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "errno " << c.error);
    const DWORD win32 = win32ErrorOf(c.error);
    EXPECT_EQ(win32, c.win32);
    EXPECT_EQ(isPassedOver(win32), c.kind == Kind::kPassedOver);
    EXPECT_EQ(isLackOfResources(win32), c.kind == Kind::kResources);
    EXPECT_NE(readErrorText(win32), nullptr);
  }
}
