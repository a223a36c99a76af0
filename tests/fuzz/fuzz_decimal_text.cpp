// Feeds arbitrary text to the decimal readers (free text, numeric(p, s) columns) and arbitrary
// bytes to the packed BCD and stored-record readers. A value that reads must print, and its
// printed text must read back to the same value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tests/fuzz/engine_operation.h"
#include "zmprov/engine/number/decimal.h"
#include "zmprov/engine/number/decimal_text.h"

namespace {

// Room for every digit of 64 base-100 digits with a sign, a point and an exponent, so that no
// digit is cut to fit.
constexpr size_t kTextWidth = 2 * zm::kDecimalMaxDigits + 16;
constexpr int kPrecisionSpan = 128;

// As the engine writes a record: no zero end digit, and exponent 0 only in the overflow form.
bool IsCanonical(const zm::Decimal& value) {
  return value.count == 0 ||
         (value.Exponent() != 0 && value.digits[0] != 0 && value.digits[value.count - 1] != 0);
}

void CheckPrintsAndReadsBack(const zm::Decimal& value, int m) {
  if (value.IsOverflow()) return;
  std::array<char, kTextWidth + 1> text{};
  const size_t length = zm::DecimalToText(value, text.data(), kTextWidth, 0);
  if (length == 0) std::abort();
  zm::Decimal again;
  size_t consumed = 0;
  if (!zm::ParseDecimalText(text.data(), length, again, m, &consumed)) std::abort();
  if (consumed != length || zm::DecimalCompare(value, again) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zm::fuzz::EngineOperation& operation = zm::fuzz::EngineOperation::Get();
  if (size < 2) return 0;
  const int m = 1 + data[0] % zm::kDecimalMaxDigits;
  const int precision = 1 + data[1] % kPrecisionSpan;
  const int scale = data[1] % (precision + 1);
  const char* text = reinterpret_cast<const char*>(data + 2);
  const size_t length = size - 2;

  zm::Decimal value;
  size_t consumed = 0;
  if (zm::ParseDecimalText(text, length, value, m, &consumed)) {
    if (consumed > length) std::abort();
    CheckPrintsAndReadsBack(value, zm::kDecimalMaxDigits);
  }
  zm::Decimal column;
  zm::ParseNumericText(precision, scale, column, text, length);

  const std::span<const uint8_t> bytes(data + 2, size - 2);
  zm::Decimal packed;
  if (zm::DecimalFromPacked(bytes, precision, scale, packed, zm::kDecimalMaxPrecision)) {
    CheckPrintsAndReadsBack(packed, zm::kDecimalMaxDigits);
  }
  zm::Decimal stored;
  size_t used = 0;
  if (zm::DecimalLoadChecked(bytes, m, stored, used)) {
    if (used > bytes.size() || used != stored.StoredSize()) std::abort();
    // Only a record in the form that the engine writes must read back the same: a damaged one
    // (a "negative zero", a number below the smallest exponent) need only print.
    if (IsCanonical(stored)) {
      CheckPrintsAndReadsBack(stored, zm::kDecimalMaxDigits);
    } else {
      std::array<char, kTextWidth + 1> text{};
      zm::DecimalToText(stored, text.data(), kTextWidth, 0);
    }
  }
  operation.Finish();
  return 0;
}
