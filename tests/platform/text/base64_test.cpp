#include "platform/text/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

std::string Encoded(const std::string& bytes, const Base64Lines& lines) {
  std::string text(Base64EncodedSize(bytes.size(), lines), '#');
  Base64EncodeInto(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                   text.data(), lines);
  return text;
}

TEST(Base64, LayoutsWriteExactlyTheSizeTheyAnnounce) {
  const Base64Lines one_line{};
  const Base64Lines crlf_full_lines{8, "\r\n", false};
  const Base64Lines lf_every_line{8, "\n", true};
  const struct {
    std::string bytes;
    const Base64Lines* lines;
    std::string text;
  } cases[] = {
      {"", &lf_every_line, ""},
      {"a", &one_line, "YQ=="},
      {"ab", &one_line, "YWI="},
      {"abcdefghi", &one_line, "YWJjZGVmZ2hp"},
      {"abcdef", &crlf_full_lines, "YWJjZGVm\r\n"},
      {"abcdefg", &crlf_full_lines, "YWJjZGVm\r\nZw=="},
      {"abcdef", &lf_every_line, "YWJjZGVm\n"},
      {"abcdefg", &lf_every_line, "YWJjZGVm\nZw==\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Encoded(c.bytes, *c.lines), c.text) << c.bytes;
  EXPECT_EQ(Base64Encode(std::string_view("us@r:pw")), "dXNAcjpwdw==");
}

TEST(Base64, StrictReadingRefusesAnythingButWholePaddedGroups) {
  const struct {
    std::string text;
    bool accepted;
    std::string bytes;
  } cases[] = {
      {"", true, ""},          {"YWJj\r\nZGVm\n", true, "abcdef"},
      {"YQ==", true, "a"},     {"YWI=\r\n", true, "ab"},
      {"YWJ", false, ""},       // ends inside a group
      {"Y===", false, ""},      // padding in the second place
      {"YQ=j", false, ""},      // a digit after padding
      {"YQ==YWJj", false, ""},  // a group after the padded one
      {"YW Jj", false, ""},     // a blank
      {"YWJ\x80", false, ""},   // a byte above ASCII
      {"YW\rJj", true, "abc"},  // line ends anywhere are passed over
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes{'x'};
    EXPECT_EQ(Base64Decode(c.text, Base64Reading::kStrict, &bytes), c.accepted) << c.text;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.text;
  }
}

}  // namespace
}  // namespace platform
