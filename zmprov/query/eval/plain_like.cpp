#include "zmprov/query/eval/plain_like.h"

#include <algorithm>

#include "zmprov/engine/collation/char_cell.h"

namespace zm {
namespace {

constexpr uint8_t kAsciiLimit = 0x80;
constexpr uint8_t kAnyRunChar = '%';
constexpr uint8_t kAnyOneChar = '_';
constexpr uint8_t kSetChar = '[';
constexpr uint8_t kBlank = ' ';
// A character cut off by the end of its text reads as this one.
constexpr uint8_t kCutCharacter = '?';

}  // namespace

void PlainLike::Compile(const Collation& c, bool case_sensitive, std::span<const uint8_t> pattern) {
  steps_.clear();
  usable_ = false;
  collation_ = c;
  case_sensitive_ = case_sensitive;
  if (c.record == nullptr) return;
  weights_ = case_sensitive ? &c.record->sort : &c.record->sort_no_case;
  ascii_single_ = c.utf8_mode;
  if (!c.utf8_mode) {
    ascii_single_ = true;
    for (size_t byte = 0; byte < kAsciiLimit; ++byte) {
      if ((c.record->char_class[byte] & kClassFollowMask) != 0) ascii_single_ = false;
    }
  }
  for (const uint8_t byte : pattern) {
    if (byte >= kAsciiLimit || byte == kSetChar) return;
    // A byte that leads a longer character is no plain one.
    if (!c.utf8_mode && (c.record->char_class[byte] & kClassFollowMask) != 0) return;
    if (byte == kAnyRunChar) {
      if (steps_.empty() || steps_.back().kind != Kind::kAnyRun) {
        steps_.push_back({Kind::kAnyRun, 0, 0});
      }
    } else if (byte == kAnyOneChar) {
      steps_.push_back({Kind::kAnyOne, 0, 0});
    } else {
      steps_.push_back({Kind::kLiteral, byte, (*weights_)[byte]});
    }
  }
  usable_ = true;
}

size_t PlainLike::WholeLength(uint8_t lead) const {
  return size_t{1} + (collation_.record->char_class[lead] & kClassFollowMask);
}

size_t PlainLike::CharLength(std::span<const uint8_t> text, size_t at) const {
  const uint8_t lead = text[at];
  if (collation_.utf8_mode) {
    if (lead < kAsciiLimit) return 1;
    CharCell cell;
    return cell.Load(collation_, text.subspan(at));
  }
  return std::min(WholeLength(lead), text.size() - at);
}

bool PlainLike::CharEquals(std::span<const uint8_t> text, size_t at, size_t length,
                           const Step& step) const {
  const std::array<uint8_t, 256>& w = *weights_;
  const uint8_t lead = text[at];
  if (lead < kAsciiLimit && length == 1) return w[lead] == step.weight;
  if (collation_.utf8_mode) {
    CharCell ch;
    ch.Load(collation_, text.subspan(at, length));
    CharCell plain;
    plain.SetByte(collation_, step.byte);
    return plain.Compare(collation_, ch, case_sensitive_) == 0;
  }
  // Byte mode: a character that the text's end cuts off reads as '?'; past the one-byte
  // pattern character the comparison pads it with blanks.
  if (WholeLength(lead) > length) return w[kCutCharacter] == step.weight;
  if (w[lead] != step.weight) return false;
  for (size_t i = 1; i < length; ++i) {
    if (w[text[at + i]] != w[kBlank]) return false;
  }
  return true;
}

size_t PlainLike::NextLength(std::span<const uint8_t> text, size_t at) const {
  return ascii_single_ && text[at] < kAsciiLimit ? 1 : CharLength(text, at);
}

bool PlainLike::Match(std::span<const uint8_t> text) const {
  const std::array<uint8_t, 256>& w = *weights_;
  const size_t end = text.size();
  const size_t steps = steps_.size();
  size_t t = 0;
  size_t p = 0;
  // The last '%' met and the text position it stands at; a mismatch lets it take one more
  // character and tries again from there.
  size_t run_step = steps;
  size_t run_text = 0;
  // Past a '%', the one-byte characters that the next literal cannot match are passed over at
  // once: the loop below would try each of them and let the '%' take it.
  const auto pass_over = [&](size_t at) {
    if (!ascii_single_ || p >= steps || steps_[p].kind != Kind::kLiteral) return at;
    const uint8_t weight = steps_[p].weight;
    while (at < end && text[at] < kAsciiLimit && w[text[at]] != weight) ++at;
    return at;
  };
  while (t < end) {
    if (p < steps && steps_[p].kind == Kind::kAnyRun) {
      run_step = p++;
      t = pass_over(t);
      run_text = t;
      continue;
    }
    if (p < steps) {
      const Step& step = steps_[p];
      const uint8_t lead = text[t];
      // A one-byte ASCII character compares by its weight alone (as CharEquals does).
      if (ascii_single_ && lead < kAsciiLimit) {
        if (step.kind == Kind::kAnyOne || w[lead] == step.weight) {
          ++p;
          ++t;
          continue;
        }
      } else {
        const size_t n = CharLength(text, t);
        if (step.kind == Kind::kAnyOne || CharEquals(text, t, n, step)) {
          ++p;
          t += n;
          continue;
        }
      }
    }
    if (run_step == steps) return false;
    p = run_step + 1;
    run_text = pass_over(run_text + NextLength(text, run_text));
    t = run_text;
  }
  while (p < steps && steps_[p].kind == Kind::kAnyRun) ++p;
  return p == steps;
}

}  // namespace zm
