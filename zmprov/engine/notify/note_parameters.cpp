/*
 * Reads one value out of a note's parameter text in a single scan from left to right. The scan
 * goes on to the end even after a match, so a later repeat replaces the value and malformed text
 * anywhere makes the whole lookup fail.
 */
#include <string>

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/notify/notification_center.h"

namespace zm {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == ';' || c == '\n' || c == '\r' || c == '\t'; }
bool IsAssignment(char c) { return c == '=' || c == '#'; }

bool KeysEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         CollationCompareNames(reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                               reinterpret_cast<const uint8_t*>(b.data()), b.size()) == 0;
}

std::optional<std::string> RaiseSyntax(std::string_view text) {
  SetErrorStrLen(SqlCode::kBadParameterList, text.data(), static_cast<uint32_t>(text.size()));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FindNoteParameter(std::string_view text, std::string_view key) {
  std::optional<std::string> found;
  size_t at = 0;
  while (true) {
    while (at < text.size() && IsSeparator(text[at])) ++at;
    if (at == text.size()) break;
    const size_t key_start = at;
    while (at < text.size() && !IsAssignment(text[at]) && !IsSeparator(text[at])) ++at;
    // Refuses an entry without an assignment sign, as in "a;b=1", and one without a key, as in
    // "=1".
    if (at == text.size() || !IsAssignment(text[at]) || at == key_start) return RaiseSyntax(text);
    const std::string_view entry_key = text.substr(key_start, at - key_start);
    ++at;
    std::string value;
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
      const char quote = text[at++];
      // There is no escape: the value ends at the next quote of the same kind, while the other
      // kind may stand inside it.
      const size_t end = text.find(quote, at);
      if (end == std::string_view::npos) return RaiseSyntax(text);
      value.assign(text.substr(at, end - at));
      at = end + 1;
      // Refuses "a='x'y", where the closing quote is followed by neither a separator nor the end.
      if (at < text.size() && !IsSeparator(text[at])) return RaiseSyntax(text);
    } else {
      // Further signs belong to the value: "a=b=c" gives "b=c". "a=" gives an empty value, which
      // still counts as found.
      const size_t value_start = at;
      while (at < text.size() && !IsSeparator(text[at])) ++at;
      value.assign(text.substr(value_start, at - value_start));
    }
    if (KeysEqual(entry_key, key)) {
      if (found) {
        SetErrorStrLen(SqlCode::kOptionSuperseded, key.data(), static_cast<uint32_t>(key.size()));
      }
      found = std::move(value);
    }
  }
  return found;
}

}  // namespace zm
