#include "zmprov/engine/number/decimal_text.h"

#include <algorithm>
#include <string>

#include "zmprov/engine/number/decimal_scratch.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/engine/value/value_error.h"

namespace zm {
namespace {

constexpr int kExponentLimit = 100000;
constexpr size_t kMinWidthForScientific = 9;
constexpr size_t kScientificOverhead = 8;

bool IsBlank(char c) { return c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value's decimal digits, most significant first, and the power of ten of the last one.
std::string DecimalDigitsText(const Decimal& x, int* lowest_power) {
  std::string digits;
  for (int i = x.count - 1; i >= 0; --i) {
    digits.push_back(static_cast<char>('0' + x.digits[i] / 10));
    digits.push_back(static_cast<char>('0' + x.digits[i] % 10));
  }
  *lowest_power = 2 * (x.Exponent() - kDecimalExponentBias);
  // Drop the leading zero of the top digit and trailing zeros.
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return "";
  digits.erase(0, first);
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++*lowest_power;
  }
  return digits;
}

}  // namespace

bool ParseDecimalText(const char* text, size_t length, Decimal& out, int m, size_t* consumed) {
  m = std::clamp(m, 1, kDecimalMaxDigits);
  size_t i = 0;
  while (i < length && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;   // significant decimal digits
  int point_shift = 0;  // power of ten of the digit after the last kept one
  bool any_digit = false;
  int dropped_low = 0;
  const size_t max_digits = 2 * static_cast<size_t>(m);
  auto take = [&](char c, bool fractional) {
    any_digit = true;
    if (digits.empty() && c == '0') {
      if (fractional) --point_shift;
      return;
    }
    if (digits.size() < max_digits) {
      digits.push_back(c);
      if (fractional) --point_shift;
    } else if (!fractional) {
      ++dropped_low;
    }
  };
  while (i < length && IsDigit(text[i])) take(text[i++], false);
  if (i < length && text[i] == '.') {
    ++i;
    while (i < length && IsDigit(text[i])) take(text[i++], true);
  }
  if (!any_digit) return false;
  int exponent = 0;
  if (length - i >= 2 && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool exp_negative = false;
    if (j < length && (text[j] == '+' || text[j] == '-')) exp_negative = text[j++] == '-';
    if (j < length && IsDigit(text[j])) {
      while (j < length && IsDigit(text[j])) {
        exponent = std::min(exponent * 10 + (text[j] - '0'), kExponentLimit);
        ++j;
      }
      if (exp_negative) exponent = -exponent;
      i = j;
    }
  }
  if (consumed != nullptr) *consumed = i;
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++point_shift;
  }
  if (digits.empty()) {
    out = DecimalZero();
    return true;
  }
  // Power of ten of the lowest kept digit; base-100 alignment needs an even power.
  long power = static_cast<long>(point_shift) + dropped_low + exponent;
  if (power % 2 != 0) {
    digits.push_back('0');
    --power;
  }
  if (power / 2 + kDecimalExponentBias > kDecimalExponentMask + kDecimalMaxDigits) {
    out = DecimalOverflow();
    return false;
  }
  if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
  std::array<uint8_t, 2 * kDecimalMaxDigits + 2> base100{};
  const int count = static_cast<int>(digits.size() / 2);
  for (int k = 0; k < count; ++k) {
    const size_t pos = digits.size() - 2 * static_cast<size_t>(k) - 2;
    base100[static_cast<size_t>(k)] =
        static_cast<uint8_t>((digits[pos] - '0') * 10 + (digits[pos + 1] - '0'));
  }
  const long biased = power / 2 + kDecimalExponentBias;
  if (biased < -static_cast<long>(kDecimalMaxDigits) * 2) {
    out = DecimalZero();
    return true;
  }
  out = DecimalNormalize(base100.data(), count, static_cast<int>(biased), negative, m);
  return !out.IsOverflow();
}

void DecimalDigitCounts(const Decimal& x, int* digits, int* places) {
  int lowest = 0;
  const std::string text = DecimalDigitsText(x, &lowest);
  const int n = static_cast<int>(text.size());
  const int p = lowest < 0 ? -lowest : 0;
  if (digits != nullptr) *digits = std::max(n, p) + std::max(0, lowest);
  if (places != nullptr) *places = p;
}

int DecimalIntegerDigits(const Decimal& x) {
  int lowest = 0;
  const std::string text = DecimalDigitsText(x, &lowest);
  return std::max(0, static_cast<int>(text.size()) + lowest);
}

bool ParseNumericText(int precision, int scale, Decimal& out, const char* text, size_t length) {
  const DatabaseSettings& settings = CurrentDatabaseSettings();
  auto fail = [&] {
    RaiseValueStatus(SqlCode::kConversionError, {std::string_view(text, length), "numeric"});
    return false;
  };
  size_t start = 0;
  while (start < length && IsBlank(text[start])) ++start;
  if (start == length) {
    out = DecimalZero();
    return true;
  }
  size_t consumed = 0;
  Decimal value;
  if (!ParseDecimalText(text, length, value, DigitBudget(settings.precision), &consumed)) {
    return fail();
  }
  for (size_t i = consumed; i < length; ++i) {
    if (!IsBlank(text[i])) return fail();
  }
  if (settings.precision > scale) {
    DecimalRound(value, DecimalIntegerDigits(value) + 1 + scale, scale,
                 DigitBudget(settings.precision));
  }
  if (value.IsOverflow() || precision < DecimalIntegerDigits(value) + scale) return fail();
  out = value;
  return true;
}

size_t DecimalToText(const Decimal& x, char* out, size_t width, int scale) {
  auto finish = [&](const std::string& s) -> size_t {
    if (s.size() > width) return 0;
    std::copy(s.begin(), s.end(), out);
    out[s.size()] = '\0';
    return s.size();
  };
  if (x.IsOverflow()) return finish("?");
  if (x.count == 0) {
    std::string zero = "0";
    if (scale > 0 && static_cast<size_t>(scale) + 2 <= width) {
      zero += '.';
      zero.append(static_cast<size_t>(scale), '0');
    }
    return finish(zero);
  }
  int lowest = 0;
  const std::string digits = DecimalDigitsText(x, &lowest);
  const int n = static_cast<int>(digits.size());
  const int integer_count = std::max(0, n + lowest);
  std::string integer_part;
  std::string fraction;
  if (lowest >= 0) {
    integer_part = digits + std::string(static_cast<size_t>(lowest), '0');
  } else {
    const int places = -lowest;
    if (places >= n) {
      fraction = std::string(static_cast<size_t>(places - n), '0') + digits;
    } else {
      integer_part = digits.substr(0, static_cast<size_t>(n - places));
      fraction = digits.substr(static_cast<size_t>(n - places));
    }
  }
  std::string text = x.IsNegative() ? "-" : "";
  if (text.size() + static_cast<size_t>(integer_count) > width) {
    if (width < kMinWidthForScientific) return 0;
    const int decimal_exponent = n + lowest - 1;
    text += digits[0];
    text += '.';
    text += digits.substr(1, width - kScientificOverhead);
    text += 'E';
    text += std::to_string(decimal_exponent);
    return finish(text.substr(0, width));
  }
  text += integer_part;
  if (scale > 0) {
    fraction.resize(static_cast<size_t>(scale), '0');
  }
  if (!fraction.empty() && text.size() + 1 < width) {
    text += '.';
    text += fraction.substr(0, width - text.size());
  }
  if (text.empty() || text == "-") return finish("0");
  return finish(text);
}

}  // namespace zm
