#include "platform/system_error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(SystemErrorTest, MapsErrnoToWindowsNumbers) {
  const struct {
    int errno_value;
    uint32_t expected;
  } cases[] = {{0, 0},       {ENOENT, 2},       {ENOTDIR, 3}, {EACCES, 5}, {ENOSPC, 112},
               {EEXIST, 80}, {ETIMEDOUT, 1460}, {EBADF, 6},   {-1, 31},    {EHWPOISON, 31}};
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(SystemErrorFromErrno(c.errno_value)), c.expected)
        << "errno " << c.errno_value;
  }
}

TEST(SystemErrorTest, TransientErrorsExcludeEndOfFileAndPermanentFaults) {
  EXPECT_TRUE(IsTransientSystemError(ESTALE));
  EXPECT_TRUE(IsTransientSystemError(ENOMEDIUM));
  EXPECT_FALSE(IsTransientSystemError(0));
  EXPECT_FALSE(IsTransientSystemError(ENOSPC));
  EXPECT_FALSE(IsTransientSystemError(EIO));
}

}  // namespace
}  // namespace platform
