#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zmprov/engine/collation/collation.h"

namespace zm {

// A LIKE pattern of plain ASCII characters, '%' and '_', matched without the general matcher's
// program: an ASCII text character by the collation's weight of its byte, any other through
// the collation as the general matcher compares it, so that both give the same answer. Any
// other pattern (a set, a character beyond ASCII) is not taken: Usable() is false and the
// caller matches it in full.
class PlainLike {
 public:
  void Compile(const Collation& c, bool case_sensitive, std::span<const uint8_t> pattern);
  bool Usable(const Collation& c, bool case_sensitive) const {
    return usable_ && c.record == collation_.record && c.utf8_mode == collation_.utf8_mode &&
           case_sensitive == case_sensitive_;
  }
  // True when the whole text matches.
  bool Match(std::span<const uint8_t> text) const;

 private:
  enum class Kind : uint8_t { kLiteral, kAnyOne, kAnyRun };
  struct Step {
    Kind kind;
    uint8_t byte;    // kLiteral: the pattern character
    uint8_t weight;  // kLiteral: its weight
  };
  // Byte mode: the byte length of a whole character that starts with `lead`.
  size_t WholeLength(uint8_t lead) const;
  // The byte length of the text character at `at`, shorter when the text ends inside it.
  size_t CharLength(std::span<const uint8_t> text, size_t at) const;
  // CharLength, with one-byte ASCII characters known without a look at the collation.
  size_t NextLength(std::span<const uint8_t> text, size_t at) const;
  // Whether the text character of `length` bytes at `at` equals the literal step.
  bool CharEquals(std::span<const uint8_t> text, size_t at, size_t length, const Step& step) const;

  std::vector<Step> steps_;
  Collation collation_{};
  const std::array<uint8_t, 256>* weights_ = nullptr;
  bool case_sensitive_ = false;
  // Every ASCII byte is a whole character of its own in this collation.
  bool ascii_single_ = false;
  bool usable_ = false;
};

}  // namespace zm
