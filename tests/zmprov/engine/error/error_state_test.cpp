/*
 * Raises errors and warnings through the engine's free functions and checks what a caller then
 * reads from the SQLCA. The fixture enters the engine lock with its own SQLCA, and the functions
 * that take no SQLCA work on that one through the engine context. Tests about a failed database
 * also select a local DatabaseFailureState, which keeps the failure beyond a single operation. The
 * last test does without the fixture, because it needs two SQLCAs to show nested entry.
 */
#include "zmprov/engine/error/error_state.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "zmprov/engine/lock/engine_lock.h"

namespace zm {
namespace {

// Each test runs as one engine operation on its own SQLCA.
class ErrorStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSqlca(sqlca_);
    EnterEngineLock(sqlca_);
  }
  void TearDown() override {
    // The failure state a test selected was a local of its body and is gone by now, so the pointer
    // to it is dropped.
    SelectDatabase(nullptr, nullptr);
    LeaveEngineLock();
  }

  // n counts from 1. The buffer starts zeroed, so a parameter that does not exist reads as an
  // empty string.
  std::string Param(size_t n) {
    std::array<char, 80> buffer{};
    GetSqlcaParam(sqlca_, n, buffer);
    return buffer.data();
  }

  SQLCA sqlca_;
};

TEST_F(ErrorStateTest, FirstErrorWinsAndLaterWarningIsDropped) {
  sqlca_.SetSqlCount(7);
  SetErrorStr(SqlCode::kTableNotFound, "t1");
  SetErrorStr(SqlCode::kColumnNotFound, "c1");
  // kRowNotFound is only a warning (sqlcode 100), so it must not displace the pending error
  // either.
  SetError(SqlCode::kRowNotFound);
  EXPECT_TRUE(ErrorPending());
  EXPECT_EQ(sqlca_.Code(), SqlCode::kTableNotFound);
  EXPECT_EQ(Param(1), "t1");
  EXPECT_EQ(PendingErrorCode(), SqlCode::kTableNotFound);
  DiscardPendingError();
  EXPECT_FALSE(ErrorPending());
  EXPECT_EQ(sqlca_.sqlcode, 0);
  EXPECT_EQ(sqlca_.SqlCount(), 7);  // Back to the status before the error.
}

TEST_F(ErrorStateTest, WarningKeepsSqlCount) {
  sqlca_.SetSqlCount(12);
  SetError(SqlCode::kRowNotFound);
  EXPECT_FALSE(ErrorPending());
  EXPECT_EQ(sqlca_.sqlcode, 100);
  EXPECT_EQ(sqlca_.SqlCount(), 12);
}

TEST_F(ErrorStateTest, LongParameterIsCutTo69Bytes) {
  // Two bytes too many: 69 are kept, and the terminator brings the stored length to 70.
  const std::string text(71, 'x');
  SetErrorStr(SqlCode::kUnknownParameter, text.c_str());
  EXPECT_EQ(sqlca_.param_length, 70);
  EXPECT_EQ(Param(1), std::string(69, 'x'));
}

TEST_F(ErrorStateTest, ParametersOfEveryKind) {
  // Letters and parameters pair up in order; S takes a text with an explicit length, so "bcd" with
  // 2 gives "bc". The x yields an empty parameter that still counts, hence five parameters and 2 +
  // 3 + 3 + 11 + 1 = 20 bytes.
  SetErrorWithParams(SqlCode::kMirrorMismatch, "sSdux",
                     {ErrorParam("a"), ErrorParam("bcd", 2), ErrorParam(int64_t{-5}),
                      ErrorParam(uint64_t{4000000000u}), ErrorParam("ignored")});
  // a NUL bc NUL -5 NUL 4000000000 NUL (empty) NUL
  EXPECT_EQ(sqlca_.param_length, 20);
  EXPECT_EQ(SqlcaParamCount(sqlca_), 5);
  EXPECT_EQ(Param(2), "bc");
  EXPECT_EQ(Param(3), "-5");
  EXPECT_EQ(Param(4), "4000000000");
  EXPECT_EQ(Param(5), "");
  std::array<char, 4> small{'z', 'z', 'z', 'z'};
  // 0 and 6 lie outside the five parameters: the result is 0 and the buffer is left untouched.
  EXPECT_EQ(GetSqlcaParam(sqlca_, 0, small), 0u);
  EXPECT_EQ(GetSqlcaParam(sqlca_, 6, small), 0u);
  EXPECT_EQ(small[0], 'z');
  // The result is the full size, ten digits and the terminator, although the four-byte buffer
  // takes only "400".
  EXPECT_EQ(GetSqlcaParam(sqlca_, 4, small), 11u);
  EXPECT_EQ(std::string(small.data()), "400");
  std::array<char, 64> list{};
  ErrorParamList(sqlca_, list);
  EXPECT_EQ(std::string(list.data()), "a,bc,-5,4000000000,");
}

TEST_F(ErrorStateTest, NullTextIsShownAsNull) {
  SetErrorStr2(SqlCode::kTableNotFound, "x", nullptr);
  EXPECT_EQ(Param(2), "<NULL>");
}

TEST_F(ErrorStateTest, ErrorTextAndHelpUrl) {
  SetErrorStr2(SqlCode::kConnectionNotFound, "a", "b");
  const ErrorRecord record = StatusOf(sqlca_);
  std::array<char, 100> text{};
  // 22 characters and the terminator.
  EXPECT_EQ(FormatErrorText(record, text), 23u);
  EXPECT_EQ(std::string(text.data()), "-100 (ERROR) %1:a %2:b");
  std::array<char16_t, 100> wide{};
  ErrorTextWide(record, wide);
  EXPECT_EQ(std::u16string(wide.data()), u"-100 (ERROR) %1:a %2:b");
  std::array<char, 120> url{};
  BuildErrorHelpUrl(record, url, "english");
  EXPECT_EQ(std::string(url.data()),
            "https://docs.example.invalid/zmerr?id=-100&version=hd160&lang=en");
  BuildErrorHelpUrlWide(record, wide, u"de");
  EXPECT_EQ(std::u16string(wide.data()),
            u"https://docs.example.invalid/zmerr?id=-100&version=hd160&lang=de");
}

TEST_F(ErrorStateTest, SaveAndRestoreNest) {
  SetErrorStr(SqlCode::kTableNotFound, "outer");
  SaveAndClearError();
  EXPECT_FALSE(ErrorPending());
  SetErrorStr(SqlCode::kColumnNotFound, "inner");
  SaveAndClearError();
  // This third error is never saved, so the first restore overwrites it with "inner".
  SetError(SqlCode::kOutOfMemory);
  RestoreSavedError();
  EXPECT_EQ(sqlca_.Code(), SqlCode::kColumnNotFound);
  RestoreSavedError();
  EXPECT_TRUE(ErrorPending());
  EXPECT_EQ(sqlca_.Code(), SqlCode::kTableNotFound);
  EXPECT_EQ(Param(1), "outer");
}

TEST_F(ErrorStateTest, FailedDatabaseAnswersEveryLaterOperation) {
  DatabaseFailureState failure;
  SelectDatabase(nullptr, &failure);
  // The 6 comes back below as parameter "200006", that is with 200000 added.
  RaiseStorageFailure(6);
  EXPECT_TRUE(failure.failing);
  EXPECT_TRUE(failure.recorded);
  EXPECT_EQ(failure.status.sqlcode, -305);
  // The next operation starts with an empty status.
  LeaveEngineLock();
  EnterEngineLock(sqlca_);
  SelectDatabase(nullptr, &failure);
  EXPECT_FALSE(ErrorPending());
  // The new operation sees nothing of the earlier failure until this call brings the recorded
  // status into its SQLCA.
  ReraiseDatabaseFailure();
  EXPECT_TRUE(ErrorPending());
  EXPECT_EQ(sqlca_.Code(), SqlCode::kStorageFailure);
  EXPECT_EQ(Param(1), "200006");
  DiscardPendingErrorUnlessFailed();
  EXPECT_TRUE(ErrorPending());
}

TEST_F(ErrorStateTest, FailureDuringCommitReplacesEarlierError) {
  DatabaseFailureState failure;
  SelectDatabase(nullptr, &failure);
  SetError(SqlCode::kRowLocked);
  // Outside such a section the first error wins; inside it the storage failure takes the place of
  // kRowLocked.
  EnterFailureSection();
  SetErrorInt(SqlCode::kStorageFailure, 200021);
  LeaveFailureSection();
  EXPECT_EQ(sqlca_.Code(), SqlCode::kStorageFailure);
  EXPECT_TRUE(failure.recorded);
}

TEST_F(ErrorStateTest, InternalErrorReplacesPendingAndMarksFailed) {
  DatabaseFailureState failure;
  SelectDatabase(nullptr, &failure);
  SetError(SqlCode::kRowLocked);
  InternalError(3);
  EXPECT_EQ(sqlca_.Code(), SqlCode::kInternalError);
  EXPECT_EQ(Param(1), "100003");
  EXPECT_TRUE(failure.recorded);
}

struct CallbackLog {
  int calls = 0;
  std::string text;
};

// The cast relies on the test registering a CallbackLog as the context. The returned value comes
// back to the code that raised the error, as the result of SetErrorStr2.
int32_t Callback(SQLCA*, void* context, void* text) {
  auto* log = static_cast<CallbackLog*>(context);
  ++log->calls;
  log->text = static_cast<const char*>(text);
  return kCallbackRetry;
}

TEST_F(ErrorStateTest, CallbackSeesParametersAndIgnoreCountIsConsumed) {
  CallbackLog log;
  std::array<char, 32> buffer{};
  SetErrorCallback(sqlca_, Callback, &log, buffer.data(), buffer.size());
  IgnoreNextError();
  EXPECT_EQ(SetErrorStr2(SqlCode::kDeviceFileChanged, "p", "q"), kCallbackRetry);
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.text, "p,q");
  EXPECT_EQ(engine_context.ignore_count, 0);
  DisableErrorCallback();
  DiscardPendingError();
  SetError(SqlCode::kTableNotFound);
  EXPECT_EQ(log.calls, 1);
  EnableErrorCallback();
  // log and buffer end with this test body while the SQLCA lives on, so the registration must not
  // outlast them.
  SetErrorCallback(sqlca_, nullptr, nullptr, nullptr, 0);
}

TEST_F(ErrorStateTest, HolderKeepsWorst) {
  ErrorHolder holder;
  SetError(SqlCode::kRowNotFound);
  // KeepWorst also clears the pending error; otherwise the next one raised would be dropped as a
  // later error.
  holder.KeepWorst();
  SetErrorStr(SqlCode::kTableNotFound, "t");
  holder.KeepWorst();
  EXPECT_FALSE(ErrorPending());
  SetError(SqlCode::kRowNotFound);
  holder.KeepWorst();
  EXPECT_EQ(holder.severity, ErrorHolder::kError);
  // Wipes the last warning, so the code checked below can come only from the holder.
  ResetSqlcaStatus(sqlca_);
  holder.Reraise();
  EXPECT_TRUE(ErrorPending());
  EXPECT_EQ(sqlca_.Code(), SqlCode::kTableNotFound);
}

TEST(EngineLockTest, NestedEntryKeepsOuterSqlcaAndStatus) {
  SQLCA outer;
  SQLCA inner;
  InitSqlca(outer);
  InitSqlca(inner);
  EnterEngineLock(outer);
  SetError(SqlCode::kTableNotFound);
  // Nested entry leaves inner unused: the context stays on outer, whose error is still pending.
  EnterEngineLock(inner);
  EXPECT_EQ(engine_context.sqlca, &outer);
  EXPECT_TRUE(ErrorPending());
  LeaveEngineLock();
  // Runs between the two leaves, while the outer entry still holds the lock.
  DiscardPendingError();
  LeaveEngineLock();
  EXPECT_EQ(engine_context.lock_nesting, 0);
}

}  // namespace
}  // namespace zm
