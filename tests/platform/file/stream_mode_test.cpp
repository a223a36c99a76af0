#include "platform/file/stream_mode.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(StreamMode, ReadsTheRunTimesModesAndRefusesTheRest) {
  const struct {
    const char* mode;
    std::optional<StreamAccess> access;
  } cases[] = {
      {"r", StreamAccess::kRead},
      {"rb", StreamAccess::kRead},
      {"r+b", StreamAccess::kReadUpdate},
      {"wt", StreamAccess::kWrite},
      {"w+", StreamAccess::kWriteUpdate},
      {"ab", StreamAccess::kAppend},
      {"a+b", StreamAccess::kAppendUpdate},
      {"wx", StreamAccess::kWriteNew},
      {"wbx", StreamAccess::kWriteNew},
      {"w+x", StreamAccess::kWriteUpdateNew},
      {"wb+x", StreamAccess::kWriteUpdateNew},
      {"a, ccs=UTF-8", StreamAccess::kAppend},
      {"w+,ccs = UTF-16LE", StreamAccess::kWriteUpdate},
      {"r, ccs=UNICODE", StreamAccess::kRead},
      {"", std::nullopt},
      {"q", std::nullopt},
      {"+r", std::nullopt},
      {"wz", std::nullopt},
      {"rx", std::nullopt},
      {"a+x", std::nullopt},
      {"w,", std::nullopt},
      {"w, ccs=UTF-7", std::nullopt},
      {"w, mode=UTF-8", std::nullopt},
      {", ccs=UTF-8", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseStreamMode(c.mode), c.access) << c.mode;
}

}  // namespace
}  // namespace platform
