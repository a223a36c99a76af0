#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zmprov/engine/collation/collation.h"

namespace zm {

// A compiled LIKE pattern: '%' any run, '_' any one character, '[...]' and '[^...]' sets with
// a-b ranges. Compile constant patterns once; matching allocates nothing after compilation.
class LikeProgram {
 public:
  static constexpr int kNoEscape = -1;

  // False when the pattern is malformed (an open set, a bad escape) or is the empty set "[]";
  // such a pattern matches nothing. In patindex mode a leading run of '%' is left out, or else
  // the literal prefix, which the caller compares itself.
  bool Compile(const Collation& c, std::span<const uint8_t> pattern, int escape,
               bool patindex_mode);
  // True when the whole text matches. The empty pattern matches the empty text only.
  bool Match(const Collation& c, bool case_sensitive, std::span<const uint8_t> text) const;
  bool Valid() const { return valid_; }
  size_t Size() const { return code_.size(); }

 private:
  bool StepMatches(const Collation& c, bool case_sensitive, size_t& position, const uint8_t* ch,
                   size_t ch_length) const;
  void AddNext(size_t position) const;

  std::vector<uint8_t> code_;
  bool valid_ = false;
  mutable std::vector<uint32_t> current_;
  mutable std::vector<uint32_t> next_;
  mutable std::vector<uint32_t> stamp_;
  mutable uint32_t round_ = 0;
};

// The byte length of a pattern's literal prefix (before its first '%', '_' or '[').
size_t LikeLiteralPrefixLength(const Collation& c, std::span<const uint8_t> pattern);

// Index range of a pattern's literal prefix: the prefix with its last character replaced by
// its neighbour below (low) and above (high) in collation order. False when there is no prefix
// or no neighbour. Both keys are counted strings cut to their capacities.
bool DsLikePrefixBounds(size_t low_capacity, uint8_t* low, size_t high_capacity, uint8_t* high,
                        std::span<const uint8_t> pattern);

// patindex(pattern, text): the 1-based position from which the pattern matches, else 0.
int32_t LikePatternIndex(const Collation& c, bool case_sensitive, std::span<const uint8_t> pattern,
                         std::span<const uint8_t> text);

}  // namespace zm
