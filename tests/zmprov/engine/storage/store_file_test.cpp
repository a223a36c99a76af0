/*
 * Checks how StoreFile reacts when the system reports that a device is not ready: it repeats the
 * step, gives up after a limit, or asks the connection's error callback if the volume has changed.
 * The fake file system injects the failures, and the fixture replaces the wait between passes with
 * an empty function, so the retries take no time. Final failures are read from both sqlca_ and
 * failure_.
 */
#include "zmprov/engine/os/store_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/zmprov/engine/storage/storage_fixture.h"

namespace zm {
namespace {

using StoreFileTest = StorageFixture;

// Passed to AnswerRetry as its context; the test reads calls afterwards to see how often it was
// asked.
struct Answers {
  int calls = 0;
  int retries_left = 0;
  qv_test::FakeFileSystem* fs = nullptr;
};

int32_t AnswerRetry(SQLCA*, void* context, void*) {
  auto* a = static_cast<Answers*>(context);
  ++a->calls;
  // With retries_left at 1, the first call answers retry and the next one returns 0.
  if (a->retries_left-- > 0) {
    a->fs->SetVolume("/db/test.zdb", 1);  // The right medium is back.
    return kCallbackRetry;
  }
  return 0;
}

TEST_F(StoreFileTest, TransientFailureThatPassesIsRetriedSilently) {
  auto file = StoreFile::Create(kPath, false);
  ASSERT_NE(file, nullptr);
  // Three failures and then success, so the fourth pass writes the data and no error is left in
  // sqlca_.
  fs_.FailAfter(0, platform::SystemError::kNotReady, true, 3);
  EXPECT_TRUE(file->WriteAt(0, std::as_bytes(std::span("abc", 3)), 20));
  EXPECT_EQ(sqlca_.sqlcode, 0);
  EXPECT_EQ(fs_.FailuresSeen(), 3u);
}

TEST_F(StoreFileTest, StepThatKeepsFailingEndsAfterTwentyPasses) {
  auto file = StoreFile::Create(kPath, false);
  ASSERT_NE(file, nullptr);
  fs_.FailAfter(0, platform::SystemError::kNotReady, true);
  EXPECT_FALSE(file->Flush(21));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kStorageFailure);
  // The first attempt plus twenty repeats.
  EXPECT_EQ(fs_.FailuresSeen(), 21u);
  EXPECT_TRUE(failure_.failing);
}

TEST_F(StoreFileTest, ExchangedMediumAsksTheCallback) {
  auto file = StoreFile::Create(kPath, false);
  ASSERT_NE(file, nullptr);
  Answers answers{0, 1, &fs_};
  SetErrorCallback(sqlca_, AnswerRetry, &answers, nullptr, 0);
  fs_.SetVolume(kPath, 2);
  fs_.FailAfter(0, platform::SystemError::kNotReady, true, 1);
  EXPECT_TRUE(file->WriteAt(0, std::as_bytes(std::span("abc", 3)), 20));
  EXPECT_EQ(answers.calls, 1);
  EXPECT_FALSE(ErrorPending());
  // Without a retry answer the database fails with -975.
  fs_.SetVolume(kPath, 3);
  // The single retry was used up above, so the callback now declines.
  fs_.FailAfter(0, platform::SystemError::kNotReady, true, 1);
  EXPECT_FALSE(file->WriteAt(0, std::as_bytes(std::span("abc", 3)), 20));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kDeviceFileChanged);
  EXPECT_TRUE(failure_.recorded);
  // The callback's context is a local of this test, while sqlca_ is still in use during TearDown.
  SetErrorCallback(sqlca_, nullptr, nullptr, nullptr, 0);
}

}  // namespace
}  // namespace zm
