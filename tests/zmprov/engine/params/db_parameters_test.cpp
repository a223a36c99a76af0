/*
 * Reads typed database parameters out of parsed option lists and checks both the value returned
 * and the error status left behind. The readers take no SQLCA: their errors reach the one given to
 * EnterEngineLock, which the fixture does before each test. Lists go through ApplyPlatformTags
 * before they are read, so that prefixed keys are settled by then.
 */
#include "zmprov/engine/params/db_parameters.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm {
namespace {

class DbParametersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSqlca(sqlca_);
    // Ties the errors raised in the test body to sqlca_, which must be initialised by then.
    EnterEngineLock(sqlca_);
  }
  void TearDown() override {
    // An error left pending by a test is dropped while the lock is still held, so the next test
    // starts without it.
    DiscardPendingError();
    LeaveEngineLock();
  }
  OptionList Parse(const char* text) {
    OptionList list;
    EXPECT_EQ(list.Parse(text), OptionResult::kOk);
    ApplyPlatformTags(list);
    return list;
  }
  // Parameters are counted from 1. The zeroed buffer reads as an empty string if nothing is
  // written to it.
  std::string Param(size_t n) {
    std::array<char, 80> buffer{};
    GetSqlcaParam(sqlca_, n, buffer);
    return buffer.data();
  }
  SQLCA sqlca_;
};

TEST_F(DbParametersTest, SizesWithSuffixes) {
  const struct {
    const char* text;
    uint32_t expected;
  } cases[] = {{"cache_size=2m", 2097152},
               {"cache_size=5000000G", 4294967295u},
               {"cache_size=0x100", 256},
               {"", 0}};
  for (const auto& c : cases) {
    OptionList list = Parse(c.text);
    // Starts at 1 so that the row with the empty list proves that an absent parameter is written
    // as 0, not left alone.
    uint32_t value = 1;
    DbParmGetUInt(list, DbParm::kCacheSize, value);
    EXPECT_EQ(value, c.expected) << c.text;
    EXPECT_FALSE(ErrorPending()) << c.text;
  }
}

TEST_F(DbParametersTest, BadValuesNameValueAndKey) {
  OptionList list = Parse("kdf_iterations=5k");
  // No size suffix is accepted here, so 5k is refused. The result, 2, still lies within 1 to 1000:
  // the caller learns of the failure from the status, not from the number.
  EXPECT_EQ(DbParmGetUIntInRange(list, DbParm::kKdfIterations, 1, 1000), 2u);
  EXPECT_EQ(sqlca_.Code(), SqlCode::kParameterValueInvalid);
  EXPECT_EQ(Param(1), "5k");
  EXPECT_EQ(Param(2), "kdf_iterations");
}

TEST_F(DbParametersTest, SizeTextIsCheckedDecimal) {
  OptionList list = Parse("precision=0x7F;scale=200");
  // 0x7F is 127, which the upper limit includes, and it comes back as decimal text.
  EXPECT_EQ(DbParmGetSizeText(list, DbParm::kPrecision, 0, 127), "127");
  EXPECT_FALSE(ErrorPending());
  // 200 is over the limit. As above, the answer is itself within the range, and the status tells
  // the failure.
  EXPECT_EQ(DbParmGetSizeText(list, DbParm::kScale, 0, 127), "6");
  EXPECT_EQ(sqlca_.Code(), SqlCode::kParameterValueInvalid);
}

TEST_F(DbParametersTest, TaggedEntriesAndUnusedReports) {
  OptionList list = Parse("CE_cache_size=8M;page_size=4k;foo=1");
  uint32_t value = 0;
  // The CE_ entry does not apply here, so cache_size counts as absent and reads as 0.
  DbParmGetUInt(list, DbParm::kCacheSize, value);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(ReadPageSizeParameter(list), 4096);
  // page_size has been read and the CE_ entry is passed over, so the report names foo.
  ReportUnusedParms(list);
  EXPECT_EQ(sqlca_.Code(), SqlCode::kUnknownParameter);
  EXPECT_EQ(Param(1), "foo");
}

TEST_F(DbParametersTest, ChoicesLettersAndCollations) {
  OptionList list = Parse("commit_flush=ON_CHECKPOINT;cluster_mode=rs");
  constexpr std::string_view kWords[] = {"immediate", "delayed", "grouped", "on_checkpoint"};
  // The answer is the position in the word list counted from 0, and case does not matter.
  EXPECT_EQ(DbParmGetChoice(list, DbParm::kCommitFlush, kWords), 3u);
  // Each letter stands for the bit at its position in "rbs": r is 1, b is 2 and s is 4, so "rs"
  // gives 5.
  EXPECT_EQ(DbParmGetFlagLetters(list, DbParm::kClusterMode, "rbs"), 5u);
  EXPECT_EQ(FindCollationName("utf8bin"), 28);
  EXPECT_EQ(FindCollationName("1252LATIN1"), 3);
  EXPECT_EQ(FindCollationName("NONE"), -1);
}

}  // namespace
}  // namespace zm
