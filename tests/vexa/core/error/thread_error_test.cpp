/*
 * Checks the catalogue of error texts and the error record that each thread keeps for itself.
 * Reports fill the record, ComposeMessage joins its parts into one line, and clearing or releasing
 * empties it. The record outlives a single test on the same thread, so these tests clear it before
 * they report anything.
 */
#include <gtest/gtest.h>

#include <thread>

#include "vexa/core/error/error_catalogue.h"
#include "vexa/core/error/thread_error.h"

namespace vo {
namespace {

TEST(ErrorCatalogue, HoldsEveryCodeOnceAndNothingElse) {
  int32_t codes = 0;
  // Scans well past both ends, so a code added or lost anywhere in the range changes the count.
  // Codes are counted, not texts: some codes share one.
  for (int32_t code = -100; code < 20000; ++code) {
    if (*ErrorText(code) != u'\0') ++codes;
  }
  EXPECT_EQ(codes, 247);
  // Includes gaps between used codes, which must give an empty text and never null.
  for (int32_t empty : {0, -1, 518, 525, 527, 529, 1305, 5629, 6402, 10000}) {
    EXPECT_EQ(std::u16string(ErrorText(empty)), u"") << empty;
  }
  EXPECT_EQ(std::u16string(ErrorText(551)), ErrorText(563));
  EXPECT_EQ(std::u16string(ErrorText(552)), u"Session failed");
  EXPECT_EQ(std::u16string(ErrorText(584)), u"Server public key verification failed");
  // The double space is part of the text.
  EXPECT_EQ(std::u16string(ErrorText(3949)), u"The  field name is invalid or NULL.");
  EXPECT_EQ(std::u16string(ErrorText(3505)), ErrorText(3801));
  EXPECT_EQ(std::u16string(ErrorText(6600)), u"Connection Cancelled");
}

TEST(ThreadError, ReportsKeepTheFirstSourceAndTheLastCode) {
  ClearLastError();
  // Only the file name survives from the path, whether its separators are backslashes or slashes.
  // With no detail given, the catalogue text is used.
  ReportError(1600, u"C:\\src\\voMemUtils.cpp", 204);
  EXPECT_EQ(GetThreadErrorState().Text(), u"Memory allocation failure.");
  EXPECT_EQ(GetThreadErrorState().Source(), u"voMemUtils.cpp 204.");
  // The detail replaces the catalogue text, while the source stays that of the first report,
  // nearest to the cause.
  ReportError(1600, u"/src/voParams", 12, u"App ID empty.", 7, u"extra");
  EXPECT_EQ(GetThreadErrorState().Text(), u"App ID empty.");
  EXPECT_EQ(GetThreadErrorState().Source(), u"voMemUtils.cpp 204.");
  EXPECT_EQ(*GetThreadErrorState().ComposeMessage(),
            u"Error: 1600 Message: extra Detail: App ID empty. Native Error: 7 Source: "
            u"voMemUtils.cpp 204.");
  ClearLastError();
  // Without a line number, the source is left out of the message altogether.
  ReportError(5, u"voFile", kNoSourceLine);
  EXPECT_EQ(*GetThreadErrorState().ComposeMessage(), u"Error: 5 Detail: File not open");
  ClearLastError();
  EXPECT_FALSE(GetThreadErrorState().ComposeMessage().has_value());
}

TEST(ThreadError, EachThreadHasItsOwnRecord) {
  ClearLastError();
  ReportError(3919, u"voRecordset", 1);
  // Starts at -1, so a 0 can only come from the other thread's empty record.
  int32_t seen_there = -1;
  std::thread other([&seen_there] {
    seen_there = LastErrorCode();
    ReportError(1, u"x", 1);
    ReleaseThreadErrorState();
  });
  // Joining first makes it certain that seen_there has been written.
  other.join();
  EXPECT_EQ(seen_there, 0);
  EXPECT_EQ(LastErrorCode(), 3919);
  ReleaseThreadErrorState();
  // After a release the thread starts again from an empty record.
  EXPECT_EQ(LastErrorCode(), 0);
}

}  // namespace
}  // namespace vo
