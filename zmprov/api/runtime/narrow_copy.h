#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/collation/utf.h"

namespace zm::runtime {

// Where a UTF-16 argument goes: the ANSI code page (connection strings and file names, the
// same conversion a connect applies to DBKEY, UID and PWD) or the database character set
// (names, SQL and values).
enum class NarrowTarget { kAnsi, kDatabase };

// A narrow copy of a UTF-16 argument, made for the length of one call. Arguments may carry
// passwords and keys, so the copy is wiped when it goes. Absent for a null argument.
template <NarrowTarget target>
class NarrowCopy {
 public:
  explicit NarrowCopy(const char16_t* text) {
    if (text == nullptr) return;
    // UTF-8 needs the most bytes of any narrow form.
    std::string& buffer = text_.emplace(WideToUtf8Length(text, kNulTerminated) + 1, '\0');
    auto* out = reinterpret_cast<uint8_t*>(buffer.data());
    const size_t n = target == NarrowTarget::kAnsi
                         ? WideToAnsiBuf(out, buffer.size(), text, kNulTerminated, true, nullptr)
                         : WideToDbChars(out, buffer.size(), text, kNulTerminated, true, nullptr);
    buffer.resize(n);
  }
  ~NarrowCopy() { Wipe(text_); }
  NarrowCopy(const NarrowCopy&) = delete;
  NarrowCopy& operator=(const NarrowCopy&) = delete;

  bool Ok() const { return text_.has_value(); }
  std::string_view View() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  // The copy as a C string, or null for a null argument.
  const char* CStr() const { return text_ ? text_->c_str() : nullptr; }

 private:
  static void Wipe(std::optional<std::string>& text) {
    if (text) std::fill(text->begin(), text->end(), '\0');
  }
  std::optional<std::string> text_;
};

using AnsiCopy = NarrowCopy<NarrowTarget::kAnsi>;
using DatabaseCopy = NarrowCopy<NarrowTarget::kDatabase>;

// The UTF-16 twin of an operation that has a narrow form: each text argument is converted to
// the target (a null one stays null), the narrow form runs with the copies, and the copies are
// wiped when it returns. narrow takes one const char* per text.
template <NarrowTarget target, typename Narrow, typename... Texts>
decltype(auto) CallNarrowForm(Narrow&& narrow, const Texts*... texts) {
  static_assert((std::is_same_v<Texts, char16_t> && ...), "the texts are UTF-16");
  return [&](const auto&... copies) -> decltype(auto) {
    return narrow(copies.CStr()...);
  }(NarrowCopy<target>(texts)...);
}

// Narrow text of the ANSI code page (or the database character set) as UTF-16.
template <NarrowTarget source>
std::u16string WideFrom(std::string_view text) {
  std::u16string wide(text.size() + 1, u'\0');
  const auto* in = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<uint32_t>(text.size());
  const size_t n = source == NarrowTarget::kAnsi
                       ? AnsiToWideBuf(wide.data(), wide.size(), in, length, true, nullptr)
                       : DbToWideChars(wide.data(), wide.size(), in, length, true, nullptr);
  wide.resize(n);
  return wide;
}

// Clears a text that held a secret before it is freed.
template <typename Text>
void WipeText(Text& text) {
  std::fill(text.begin(), text.end(), typename Text::value_type{});
}

}  // namespace zm::runtime
