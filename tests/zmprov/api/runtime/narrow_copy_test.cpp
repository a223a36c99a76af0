/*
 * Shows that CallNarrowForm hands a narrow function converted copies of wide arguments, keeps a
 * null pointer null and returns the function's own result.
 */
#include "zmprov/api/runtime/narrow_copy.h"

#include <gtest/gtest.h>

#include <string>

namespace zm::runtime {
namespace {

TEST(NarrowCopyTest, WideTwinCallsTheNarrowFormWithCopies) {
  std::string seen;
  const int result = CallNarrowForm<NarrowTarget::kAnsi>(
      [&](const char* key, const char* missing, const char* value) {
        seen = std::string(key) + "|" + (missing == nullptr ? "null" : missing) + "|" + value;
        return 7;
      },
      u"DBKEY", static_cast<const char16_t*>(nullptr), u"s\u00e9cret");
  EXPECT_EQ(result, 7);
  // U+00E9 becomes the two bytes C3 A9. The literal is split because the c of "cret" would
  // otherwise be read as another hex digit of the escape.
  EXPECT_EQ(seen,
            "DBKEY|null|s\xc3\xa9"
            "cret");
  EXPECT_EQ(WideFrom<NarrowTarget::kAnsi>("s\xc3\xa9"
                                          "cret"),
            u"s\u00e9cret");
}

}  // namespace
}  // namespace zm::runtime
