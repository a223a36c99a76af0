#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zm::api {

// The SET OPTION statement that sets a database option: "SET OPTION name = 'value'", or
// "SET OPTION name = " without a value (the engine decides what that means). The value is
// written as a string literal: each apostrophe doubled, and each backslash as the escape
// \x5C, since the lexer decodes \xHH inside literals and "a\x41" must stay those four
// characters. Nothing for a null or empty name or one that is not letters, digits and
// underscores (-735 to the caller), so that a name cannot carry further SQL.
template <typename Char>
std::optional<std::basic_string<Char>> SetOptionStatement(const Char* name, const Char* value) {
  using Text = std::basic_string<Char>;
  const auto plain = [](Char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  if (name == nullptr || name[0] == Char{}) return std::nullopt;
  const std::basic_string_view<Char> name_view(name);
  for (const Char c : name_view) {
    if (!plain(c)) return std::nullopt;
  }
  const auto ascii = [](std::string_view text) { return Text(text.begin(), text.end()); };
  Text statement = ascii("SET OPTION ");
  statement.append(name_view);
  statement.append(ascii(" = "));
  if (value == nullptr) return statement;
  statement.push_back(Char{'\''});
  for (const Char c : std::basic_string_view<Char>(value)) {
    if (c == Char{'\''}) {
      statement.append(2, c);
    } else if (c == Char{'\\'}) {
      statement.append(ascii("\\x5C"));
    } else {
      statement.push_back(c);
    }
  }
  statement.push_back(Char{'\''});
  return statement;
}

}  // namespace zm::api
