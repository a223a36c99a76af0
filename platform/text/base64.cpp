#include "platform/text/base64.h"

#include <array>

namespace platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kAlphabetSize = 64;
constexpr char kPadding = '=';
constexpr size_t kGroupBytes = 3;
constexpr size_t kGroupDigits = 4;
constexpr int kDigitBits = 6;
constexpr uint32_t kDigitMask = 0x3F;
constexpr int kByteBits = 8;
constexpr int kByteValues = 256;
constexpr uint8_t kNotADigit = 0xFF;

constexpr std::array<uint8_t, kByteValues> MakeDecodeTable() {
  std::array<uint8_t, kByteValues> table{};
  for (uint8_t& entry : table) entry = kNotADigit;
  for (int value = 0; value < kAlphabetSize; ++value) {
    table[static_cast<uint8_t>(kAlphabet[value])] = static_cast<uint8_t>(value);
  }
  return table;
}

// Built at compile time, so no first use can race with another.
constexpr std::array<uint8_t, kByteValues> kDecodeTable = MakeDecodeTable();

uint8_t DigitValue(char c) { return kDecodeTable[static_cast<uint8_t>(c)]; }

// The 4 characters of 1 to 3 bytes; padding fills the group after the last byte's digits.
void EncodeGroup(std::span<const uint8_t> in, char* out) {
  uint32_t group = 0;
  for (size_t i = 0; i < kGroupBytes; ++i) {
    group = group << kByteBits | (i < in.size() ? in[i] : 0U);
  }
  for (size_t i = 0; i < kGroupDigits; ++i) {
    const int shift = kDigitBits * static_cast<int>(kGroupDigits - 1 - i);
    out[i] = i > in.size() ? kPadding : kAlphabet[group >> shift & kDigitMask];
  }
}

// Collects digits into bytes, 3 for every 4.
class GroupCollector {
 public:
  explicit GroupCollector(std::vector<uint8_t>* bytes) : bytes_(bytes) {}

  void Add(uint8_t value) {
    group_ = group_ << kDigitBits | value;
    if (++pending_ < kGroupDigits) return;
    for (int byte = static_cast<int>(kGroupBytes) - 1; byte >= 0; --byte) {
      bytes_->push_back(static_cast<uint8_t>(group_ >> byte * kByteBits));
    }
    group_ = 0;
    pending_ = 0;
  }

  size_t Pending() const { return pending_; }

  // 2 digits hold 1 byte and 4 spare bits, 3 digits 2 bytes and 2 spare bits; false for 1.
  bool FinishShortGroup() {
    if (pending_ == 1) return false;
    if (pending_ == 0) return true;
    const size_t bytes = pending_ - 1;
    const uint32_t group =
        group_ >> (static_cast<int>(pending_) * kDigitBits - static_cast<int>(bytes) * kByteBits);
    for (int byte = static_cast<int>(bytes) - 1; byte >= 0; --byte) {
      bytes_->push_back(static_cast<uint8_t>(group >> byte * kByteBits));
    }
    pending_ = 0;
    return true;
  }

 private:
  std::vector<uint8_t>* bytes_;
  uint32_t group_ = 0;
  size_t pending_ = 0;
};

bool DecodeLenient(std::string_view text, std::vector<uint8_t>* bytes) {
  GroupCollector collector(bytes);
  for (const char c : text) {
    if (c == kPadding) break;
    const uint8_t value = DigitValue(c);
    if (value != kNotADigit) collector.Add(value);
  }
  return collector.FinishShortGroup();
}

// One group of 4 characters; the bytes it holds (1 to 3), or 0 when it is refused.
size_t DecodeStrictGroup(const std::array<char, kGroupDigits>& group, GroupCollector& collector) {
  size_t digits = 0;
  while (digits < kGroupDigits && group[digits] != kPadding) ++digits;
  // Padding takes the last one or two places, never more.
  if (digits < 2) return 0;
  for (size_t i = digits; i < kGroupDigits; ++i) {
    if (group[i] != kPadding) return 0;
  }
  for (size_t i = 0; i < digits; ++i) {
    const uint8_t value = DigitValue(group[i]);
    if (value == kNotADigit) return 0;
    collector.Add(value);
  }
  collector.FinishShortGroup();
  return digits - 1;
}

bool DecodeStrict(std::string_view text, std::vector<uint8_t>* bytes) {
  GroupCollector collector(bytes);
  std::array<char, kGroupDigits> group{};
  size_t filled = 0;
  bool ended = false;
  for (const char c : text) {
    if (c == '\r' || c == '\n') continue;
    // Nothing but line ends may follow a padded group.
    if (ended) return false;
    group[filled++] = c;
    if (filled < kGroupDigits) continue;
    const size_t got = DecodeStrictGroup(group, collector);
    if (got == 0) return false;
    ended = got < kGroupBytes;
    filled = 0;
  }
  return filled == 0;
}

}  // namespace

size_t Base64EncodedSize(size_t bytes, const Base64Lines& lines) {
  const size_t digits = (bytes + kGroupBytes - 1) / kGroupBytes * kGroupDigits;
  if (lines.length == 0) return digits;
  size_t line_ends = digits / lines.length;
  if (lines.end_short_line && digits % lines.length != 0) ++line_ends;
  return digits + line_ends * lines.end.size();
}

void Base64EncodeInto(std::span<const uint8_t> in, char* out, const Base64Lines& lines) {
  size_t on_line = 0;
  auto end_line = [&] {
    for (const char c : lines.end) *out++ = c;
    on_line = 0;
  };
  for (size_t at = 0; at < in.size(); at += kGroupBytes) {
    EncodeGroup(in.subspan(at, std::min(kGroupBytes, in.size() - at)), out);
    out += kGroupDigits;
    on_line += kGroupDigits;
    if (lines.length != 0 && on_line >= lines.length) end_line();
  }
  if (lines.length != 0 && lines.end_short_line && on_line > 0) end_line();
}

std::string Base64Encode(std::span<const uint8_t> in) {
  std::string text(Base64EncodedSize(in.size()), '\0');
  Base64EncodeInto(in, text.data());
  return text;
}

std::string Base64Encode(std::string_view in) {
  return Base64Encode(std::span(reinterpret_cast<const uint8_t*>(in.data()), in.size()));
}

bool Base64Decode(std::string_view text, Base64Reading reading, std::vector<uint8_t>* bytes) {
  bytes->clear();
  // Every 4 characters give at most 3 bytes.
  bytes->reserve(text.size() - text.size() / kGroupDigits);
  const bool ok =
      reading == Base64Reading::kLenient ? DecodeLenient(text, bytes) : DecodeStrict(text, bytes);
  if (!ok && reading == Base64Reading::kStrict) bytes->clear();
  return ok;
}

}  // namespace platform
