/*
 * Converts synchronization options between their text form and SyncInfoRecord, in both directions,
 * and checks that nothing is lost or smuggled in on the way. Text is parsed, built, merged and
 * loaded into SyncSettings, and a UTF-16 record is narrowed and given its results back. Failures
 * leave a code and parameters that Code() and Param() read, so the tests call ClearError before
 * provoking the next one.
 */
#include "zmprov/sync/exchange/sync_parms.h"

#include <cstring>

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/zmprov/engine/value/engine_operation.h"
#include "zmprov/sync/exchange/sync_info_wide.h"

namespace zm::sync {
namespace {

class SyncParmsTest : public test::EngineOperation {};

TEST_F(SyncParmsTest, TextParsesIntoRecordAndUnknownKeywordsFail) {
  // One text covers the different destinations of a keyword. Stream is split at its braces into a
  // name and its parameters, AuthParms becomes an array with the quotes removed, and
  // CheckpointStore has no field here and is passed on in additional_parms. A name with a leading
  // underscore is accepted without being passed on.
  auto parsed =
      SyncParmsToRecord("p",
                        "TidewireUid=u;Stream=tcpip{host=h;port=2439};Publications=p1,p2;Ping=yes;"
                        "AuthParms='a b',c;CheckpointStore=1;_private=x");
  ASSERT_NE(parsed, nullptr) << Code();
  const SyncInfoRecord& r = parsed->record;
  EXPECT_STREQ(r.user_name, "u");
  EXPECT_STREQ(r.stream, "tcpip");
  EXPECT_STREQ(r.stream_parms, "host=h;port=2439");
  EXPECT_STREQ(r.publications, "p1,p2");
  EXPECT_EQ(r.ping, 1);
  // The text does not mention this option, so the 1 is the default set before parsing.
  EXPECT_EQ(r.send_column_names, 1);
  ASSERT_EQ(r.auth_parm_count, 2);
  EXPECT_STREQ(r.auth_parms[0], "a b");
  EXPECT_STREQ(r.auth_parms[1], "c");
  EXPECT_STREQ(r.additional_parms, "CheckpointStore=1;");
  EXPECT_TRUE(SyncInfoInitialised(r));

  EXPECT_EQ(SyncParmsToRecord("prof", "Colour=red"), nullptr);
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSyncProfileInvalid));
  EXPECT_EQ(Param(1), "prof");
  EXPECT_EQ(Param(2), "Colour");
  ClearError();
  // The double quotes let the value through as a whole, so it is the list inside, "a,'open", that
  // fails on its unclosed single quote.
  EXPECT_EQ(SyncParmsToRecord("prof", "AuthParms=\"a,'open\""), nullptr);
  EXPECT_EQ(Param(2), "AuthParms");
  ClearError();
  std::string many = "AuthParms=";
  // A list of 256 tokens is over the limit, and the error names the keyword just as a syntax error
  // does.
  for (int i = 0; i < 256; ++i) many += "t,";
  EXPECT_EQ(SyncParmsToRecord("prof", many), nullptr);
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSyncProfileInvalid));
  EXPECT_EQ(Param(2), "AuthParms");
}

TEST_F(SyncParmsTest, BuiltStringQuotesWhatWouldNotParseBack) {
  SyncInfoRecord r;
  SyncInfoInit(r);
  r.user_name = "u";
  // Options that still have their initial value are left out. send_column_names starts as 1, so it
  // shows up in the text once it is 0.
  EXPECT_EQ(SyncParmsBuildString(r), "TidewireUid=u;");
  r.send_column_names = 0;
  EXPECT_EQ(SyncParmsBuildString(r), "TidewireUid=u;SendColumnNames=0;");

  // A password holding ';' must not add options when the text is read back.
  SyncInfoInit(r);
  r.user_name = "u";
  r.password = "x;UploadOnly=1";
  r.stream = "tcpip";
  r.stream_parms = "host=h;port=1";
  // The tokens need different treatment: none, quotes for the space, double quotes around the
  // apostrophe, and an empty one that must still count as the fourth.
  const char* tokens[] = {"plain", "with space", "it's", ""};
  r.auth_parms = tokens;
  r.auth_parm_count = 4;
  const std::optional<std::string> text = SyncParmsBuildString(r);
  ASSERT_TRUE(text.has_value()) << Code();
  auto back = SyncParmsToRecord("", *text);
  ASSERT_NE(back, nullptr) << *text;
  EXPECT_STREQ(back->record.password, "x;UploadOnly=1");
  EXPECT_EQ(back->record.upload_only, 0);
  EXPECT_STREQ(back->record.stream_parms, "host=h;port=1");
  ASSERT_EQ(back->record.auth_parm_count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(back->record.auth_parms[i], tokens[i]);

  // No quoting can carry both quote characters and a separator.
  SyncInfoInit(r);
  r.user_name = "u";
  r.script_version = "'a\"; b";
  // Failure is an empty optional with the error naming the option, so no text that would read back
  // differently is handed out.
  EXPECT_FALSE(SyncParmsBuildString(r).has_value());
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSyncInfoInvalid));
  EXPECT_EQ(Param(1), "ScriptVersion");
}

TEST_F(SyncParmsTest, MergeReplacesRemovesAndReachesIntoBraces) {
  struct Case {
    const char* base;
    const char* merge;
    const char* merged;
  } cases[] = {
      {"Stream=tcpip{host=h1}", "Stream.host=h2", "Stream=tcpip{host=h2};"},
      {"Stream=tcpip", "Stream.port=1", "Stream=tcpip{port=1};"},
      {"A=1;ScriptVersion=v;B=2", "ScriptVersion=", "A=1;B=2;"},
      {"A=1;B=2", "A=3;C=4;A=5", "A=3;A=5;B=2;C=4;"},
      {"S=w{a=1;b=x{c=2}}", "S.b.c=3", "S=w{a=1;b=x{c=3}};"},
  };
  // An empty value removes the option, and a dotted key changes one entry inside the braces,
  // adding the braces if needed. In the fourth case both new values of A take the place of the old
  // one, giving A=3;A=5, while C, which the base lacks, goes to the end.
  for (const Case& c : cases) {
    std::string text = c.base;
    ASSERT_TRUE(MergeSyncParms("p", text, c.merge)) << c.merge;
    EXPECT_EQ(text, c.merged);
  }
  // A dotted key needs its holder in the base text; there is no Stream to reach into here.
  std::string text = "A=1";
  EXPECT_FALSE(MergeSyncParms("p", text, "Stream.host=h"));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSyncProfileInvalid));
  EXPECT_EQ(Param(2), "Stream.host");
}

TEST_F(SyncParmsTest, AdditionalParametersLoadAndReportUnknownOnes) {
  SyncSettings settings;
  ASSERT_TRUE(SyncParmsLoad(settings, "AllowDownloadDupRows=1;TableOrder='a,b';_x=1"));
  EXPECT_EQ(settings.allow_download_dup_rows, 1);
  EXPECT_EQ(settings.table_order, "a,b");
  EXPECT_EQ(settings.required_features, 1u);
  // Loading works from left to right and is not undone on failure: CheckpointStore has already
  // taken effect when Bogus is refused.
  EXPECT_FALSE(SyncParmsLoad(settings, "CheckpointStore=1;Bogus=2"));
  EXPECT_EQ(settings.checkpoint_store, 1);
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kUnknownParameter));
  EXPECT_EQ(Param(1), "Bogus");
}

}  // namespace
}  // namespace zm::sync

namespace zm::sync {
namespace {

TEST_F(SyncParmsTest, WideRecordConvertsAndTakesItsResultBack) {
  SyncInfoRecordWide wide;
  SyncInfoInit(wide);
  // An initialised record points to itself, which is how a record that was never set up, or was
  // copied bytewise, can be told apart.
  EXPECT_EQ(wide.init_verify, &wide);
  const char16_t* tokens[] = {u"t1", u"t2"};
  wide.user_name = u"user";
  wide.stream = "tcpip";
  wide.stream_parms = u"host=h";
  wide.auth_parms = tokens;
  wide.auth_parm_count = 2;
  wide.download_only = 1;
  // The narrow strings belong to the returned object, so it has to outlive each use of the record
  // inside it.
  std::unique_ptr<NarrowSyncInfo> narrow = SyncInfoFromWide(wide);
  const SyncInfoRecord& r = narrow->record;
  EXPECT_TRUE(SyncInfoInitialised(r));
  EXPECT_STREQ(r.user_name, "user");
  // A string that was never set stays null and does not turn into an empty one.
  EXPECT_EQ(r.password, nullptr);
  EXPECT_STREQ(r.stream, "tcpip");
  EXPECT_STREQ(r.stream_parms, "host=h");
  ASSERT_EQ(r.auth_parm_count, 2);
  EXPECT_STREQ(r.auth_parms[1], "t2");
  EXPECT_EQ(r.download_only, 1);
  EXPECT_EQ(r.send_column_names, 1);

  // The request runs on the narrow record, so its outcome reaches the wide one through this
  // explicit copy back.
  narrow->record.stream_error_code = 63;
  std::strcpy(narrow->record.stream_error_parms, "x");
  narrow->record.partial_download_kept = 1;
  SyncInfoCopyResult(wide, narrow->record);
  EXPECT_EQ(wide.stream_error_code, 63u);
  EXPECT_STREQ(wide.stream_error_parms, "x");
  EXPECT_EQ(wide.partial_download_kept, 1);
}

}  // namespace
}  // namespace zm::sync
