/*
 * Turns a mode text into a StreamAccess in three steps: the option after the first comma is
 * checked and cut off, the marks after the first letter are collected as flags, and the letter
 * then picks the access. Anything unknown on the way ends in nullopt, so nothing is silently
 * ignored except "b" and "t", which change nothing here.
 */
#include "platform/file/stream_mode.h"

#include <array>

namespace platform {
namespace {

constexpr char kOptionsStart = ',';
constexpr std::string_view kEncodingOption = "ccs";
constexpr std::array<std::string_view, 3> kEncodings = {"UTF-8", "UTF-16LE", "UNICODE"};

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// " ccs=UTF-8" and the like; blanks may stand around the name and the value.
bool IsEncodingOption(std::string_view option) {
  const size_t equals = option.find('=');
  if (equals == std::string_view::npos) return false;
  if (TrimBlanks(option.substr(0, equals)) != kEncodingOption) return false;
  // All that follows the first '=' must be one known name in this exact case, so a second option,
  // as in "ccs=UTF-8,x", is refused.
  const std::string_view encoding = TrimBlanks(option.substr(equals + 1));
  for (const std::string_view known : kEncodings) {
    if (encoding == known) return true;
  }
  return false;
}

}  // namespace

std::optional<StreamAccess> ParseStreamMode(std::string_view mode) {
  // For "w+b, ccs=UTF-8" the comma is at 3: the option is " ccs=UTF-8", the mode becomes "w+b",
  // and the result is kWriteUpdate.
  if (const size_t options = mode.find(kOptionsStart); options != std::string_view::npos) {
    if (!IsEncodingOption(mode.substr(options + 1))) return std::nullopt;
    mode = mode.substr(0, options);
  }
  mode = TrimBlanks(mode);
  // Needed before substr(1) and front() below, which require at least one character.
  if (mode.empty()) return std::nullopt;
  bool update = false;
  bool exclusive = false;
  // Blanks were trimmed only at the ends, so one inside, as in "r b", is refused here.
  for (const char c : mode.substr(1)) {
    if (c == '+') {
      update = true;
    } else if (c == 'x') {
      exclusive = true;
    } else if (c != 'b' && c != 't') {
      return std::nullopt;
    }
  }
  switch (mode.front()) {
    case 'r':
      if (exclusive) return std::nullopt;
      return update ? StreamAccess::kReadUpdate : StreamAccess::kRead;
    case 'w':
      if (exclusive) return update ? StreamAccess::kWriteUpdateNew : StreamAccess::kWriteNew;
      return update ? StreamAccess::kWriteUpdate : StreamAccess::kWrite;
    case 'a':
      if (exclusive) return std::nullopt;
      return update ? StreamAccess::kAppendUpdate : StreamAccess::kAppend;
    default:
      return std::nullopt;
  }
}

}  // namespace platform
