#include "zmprov/engine/number/double_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace zm {
namespace {

constexpr size_t kTextToDoubleLimit = 127;

// Rounds a digit string to n digits, half up; a carry out of the first digit raises the exponent.
std::string RoundDigits(const char* digits, int available, int n, int* exponent) {
  std::string s(digits, static_cast<size_t>(std::min(n, available)));
  if (n < available && digits[n] >= '5') {
    int i = n - 1;
    while (i >= 0 && s[static_cast<size_t>(i)] == '9') s[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++s[static_cast<size_t>(i)];
    } else {
      s.insert(s.begin(), '1');
      s.pop_back();
      ++*exponent;
    }
  }
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

int DecimalLength(int v) {
  int n = 1;
  for (v = std::abs(v); v >= 10; v /= 10) ++n;
  return n;
}

std::string PlainForm(const std::string& digits, int exponent) {
  const int x = exponent + 1;
  std::string s;
  if (x <= 0) {
    s = "." + std::string(static_cast<size_t>(-x), '0') + digits;
  } else if (static_cast<int>(digits.size()) <= x) {
    s = digits + std::string(static_cast<size_t>(x) - digits.size(), '0');
  } else {
    s = digits.substr(0, static_cast<size_t>(x)) + "." + digits.substr(static_cast<size_t>(x));
  }
  return s;
}

std::string ScientificForm(const std::string& digits, int exponent) {
  std::string s(1, digits[0]);
  if (digits.size() > 1) s += "." + digits.substr(1);
  return s + "E" + std::to_string(exponent);
}

int PlainRoom(int x, int w) {
  if (x > w) return 0;
  if (x < 0) return std::max(0, w - 1 + x);
  if (x == w) return w;
  return w - 1;
}

int ScientificRoom(int exponent, int w) {
  return w - 2 - (exponent < 0 ? 1 : 0) - DecimalLength(exponent);
}

}  // namespace

void DoubleDigits(double value, char* digits, int* count, int* exponent) {
  char buffer[64];
  const double magnitude = std::fabs(value);
  // The shortest digits that read back as the same double: 0.1 gives the digit 1, not the
  // binary representation's tail 1000000000000000055, and no value loses a bit on its way
  // through text.
  const auto result =
      std::to_chars(buffer, buffer + sizeof(buffer), magnitude, std::chars_format::scientific);
  *result.ptr = '\0';
  // d.ddddde[+-]xx
  int n = 0;
  for (const char* p = buffer; *p != 'e' && n < kDoubleDigitCount; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  for (int i = n; i < kDoubleDigitCount; ++i) digits[i] = '0';
  const char* exponent_text = std::strchr(buffer, 'e') + 1;
  if (*exponent_text == '+') ++exponent_text;  // from_chars takes no plus sign
  std::from_chars(exponent_text, result.ptr, *exponent);
  int significant = n;
  while (significant > 1 && digits[significant - 1] == '0') --significant;
  *count = significant;
}

size_t DoubleToText(double value, char* out, size_t width) {
  if (width == 0 || std::isnan(value) || std::isinf(value)) return 0;
  if (value == 0) {
    out[0] = '0';
    out[1] = '\0';
    return 1;
  }
  std::string sign = value < 0 ? "-" : "";
  const int w = static_cast<int>(width) - static_cast<int>(sign.size());
  if (w <= 0) return 0;
  char digits[kDoubleDigitCount];
  int count = 0;
  int exponent = 0;
  DoubleDigits(value, digits, &count, &exponent);
  const int plain_room = std::min(PlainRoom(exponent + 1, w), count);
  const int sci_room = std::min(ScientificRoom(exponent, w), count);
  std::string text;
  if (plain_room > 0 && plain_room >= sci_room) {
    int e = exponent;
    const std::string kept = RoundDigits(digits, kDoubleDigitCount, plain_room, &e);
    text = PlainForm(kept.empty() ? "0" : kept, e);
  }
  if (text.empty() || static_cast<int>(text.size()) > w) {
    text.clear();
    for (int n = std::max(sci_room, 1); n >= 1; --n) {
      int e = exponent;
      const std::string kept = RoundDigits(digits, kDoubleDigitCount, n, &e);
      const std::string candidate = ScientificForm(kept.empty() ? "0" : kept, e);
      if (static_cast<int>(candidate.size()) <= w) {
        text = candidate;
        break;
      }
    }
  }
  if (text.empty()) return 0;
  text = sign + text;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return text.size();
}

double TextToDouble(const char* text, size_t length) {
  length = std::min(length, kTextToDoubleLimit);
  size_t i = 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < length && text[i] == '+') ++i;
  // Only the decimal syntax: a sign, digits or a point must start it (no "inf", "nan", hex).
  size_t j = i;
  if (j < length && text[j] == '-') ++j;
  if (j >= length || !((text[j] >= '0' && text[j] <= '9') || text[j] == '.')) return 0;
  double value = 0;
  const auto result = std::from_chars(text + i, text + length, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Within 127 bytes only the exponent can leave the range: a negative one underflows.
    const std::string_view number(text + i, static_cast<size_t>(result.ptr - (text + i)));
    const size_t e = number.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    if (tiny) return 0;
    return text[i] == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  if (result.ec != std::errc()) return 0;
  return value;
}

}  // namespace zm
