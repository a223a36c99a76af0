/*
 * Does schoolbook arithmetic on unsigned base-100 digit arrays, least significant digit first. The
 * functions here leave the exponent to the caller, and the arithmetic ones leave the sign too.
 * Comparison and division judge size by digit count first, so operands must have no leading zeros,
 * which Trim ensures.
 */
#include "zmprov/engine/number/decimal_scratch.h"

#include <algorithm>
#include <cstring>

namespace zm {

// Placing the digits `shift` entries up multiplies the value by 100^shift.
DecimalScratch DecimalScratch::From(const Decimal& d, int shift) {
  DecimalScratch s;
  // Leaves room for a full 64-digit operand above the shift, so the copy stays inside the buffer.
  shift = std::clamp(shift, 0, kDecimalScratchDigits - kDecimalMaxDigits);
  std::memcpy(s.digits.data() + shift, d.digits.data(), d.count);
  s.count = d.count + shift;
  s.negative = d.IsNegative();
  s.Trim();
  return s;
}

void DecimalScratch::Trim() {
  while (count > 0 && digits[count - 1] == 0) --count;
}

int ScratchCompare(const DecimalScratch& a, const DecimalScratch& b) {
  if (a.count != b.count) return a.count < b.count ? -1 : 1;
  for (int i = a.count - 1; i >= 0; --i) {
    if (a.digits[i] != b.digits[i]) return a.digits[i] < b.digits[i] ? -1 : 1;
  }
  return 0;
}

DecimalScratch ScratchAdd(const DecimalScratch& a, const DecimalScratch& b) {
  DecimalScratch r;
  const int n = std::max(a.count, b.count);
  int carry = 0;
  for (int i = 0; i < n; ++i) {
    int sum = carry + (i < a.count ? a.digits[i] : 0) + (i < b.count ? b.digits[i] : 0);
    // Two digits and a carry make at most 199, so the carry is 0 or 1.
    carry = sum >= kDecimalBase;
    r.digits[i] = static_cast<uint8_t>(sum - carry * kDecimalBase);
  }
  r.count = n;
  if (carry != 0 && n < kDecimalScratchDigits) r.digits[r.count++] = 1;
  return r;
}

// Needs a >= b; a borrow out of the top digit would otherwise be lost. DecimalAdd orders the
// operands with ScratchCompare first.
DecimalScratch ScratchSubtract(const DecimalScratch& a, const DecimalScratch& b) {
  DecimalScratch r;
  int borrow = 0;
  for (int i = 0; i < a.count; ++i) {
    int diff = a.digits[i] - borrow - (i < b.count ? b.digits[i] : 0);
    borrow = diff < 0;
    r.digits[i] = static_cast<uint8_t>(diff + borrow * kDecimalBase);
  }
  r.count = a.count;
  // Equal top digits cancel: 100 - 99 leaves {1, 0}, which becomes {1}.
  r.Trim();
  return r;
}

DecimalScratch ScratchMultiply(const DecimalScratch& a, const DecimalScratch& b) {
  DecimalScratch r;
  std::array<uint32_t, kDecimalScratchDigits + 1> acc{};
  // The product has at most a.count + b.count digits; places beyond the buffer are not computed.
  const int n = std::min(a.count + b.count, kDecimalScratchDigits);
  for (int i = 0; i < a.count; ++i) {
    for (int j = 0; j < b.count && i + j < n; ++j) {
      acc[static_cast<size_t>(i) + static_cast<size_t>(j)] +=
          static_cast<uint32_t>(a.digits[i]) * b.digits[j];
    }
    // Carry every row so that no accumulator can overflow.
    uint32_t carry = 0;
    for (int k = 0; k < n; ++k) {
      acc[static_cast<size_t>(k)] += carry;
      carry = acc[static_cast<size_t>(k)] / kDecimalBase;
      acc[static_cast<size_t>(k)] %= kDecimalBase;
    }
  }
  for (int k = 0; k < n; ++k) r.digits[k] = static_cast<uint8_t>(acc[static_cast<size_t>(k)]);
  r.count = n;
  r.Trim();
  return r;
}

namespace {

// remainder -= q x divisor x 100^offset; the caller knows the result is not negative.
void SubtractMultiple(DecimalScratch& rem, const DecimalScratch& divisor, int q, int offset) {
  int carry = 0;
  // Runs on past the divisor's top digit while a borrow is pending.
  for (int i = 0; i < divisor.count || carry != 0; ++i) {
    const int k = i + offset;
    if (k >= rem.count) break;
    int v = rem.digits[k] - carry - (i < divisor.count ? q * divisor.digits[i] : 0);
    carry = 0;
    if (v < 0) {
      // The borrow can exceed 1 because q x digit is subtracted whole: v = -250 borrows 3 and
      // leaves 50.
      carry = (-v + kDecimalBase - 1) / kDecimalBase;
      v += carry * kDecimalBase;
    }
    rem.digits[k] = static_cast<uint8_t>(v);
  }
  rem.Trim();
}

// Whether rem >= divisor x 100^offset.
bool AtLeastShifted(const DecimalScratch& rem, const DecimalScratch& divisor, int offset) {
  if (rem.count != divisor.count + offset) return rem.count > divisor.count + offset;
  for (int i = divisor.count - 1; i >= 0; --i) {
    const int r = rem.digits[i + offset];
    if (r != divisor.digits[i]) return r > divisor.digits[i];
  }
  // Equal leading digits are enough, since remainder digits below the offset can only add to it.
  return true;
}

}  // namespace

DecimalScratch ScratchDivide(const DecimalScratch& a, const DecimalScratch& b) {
  DecimalScratch q;
  // A zero divisor yields an empty quotient here; DecimalDivide turns that case into overflow
  // beforehand.
  if (b.count == 0 || a.count < b.count) return q;
  // One-digit divisors take plain long division, as the estimate below needs two divisor digits.
  // The remainder stays below the divisor, so each quotient digit is at most 99.
  if (b.count == 1) {
    int rem = 0;
    for (int i = a.count - 1; i >= 0; --i) {
      const int cur = rem * kDecimalBase + a.digits[i];
      q.digits[i] = static_cast<uint8_t>(cur / b.digits[0]);
      rem = cur % b.digits[0];
    }
    q.count = a.count;
    q.Trim();
    return q;
  }
  DecimalScratch rem = a;
  // The divisor's top two digits plus one give a quotient estimate that is never too large;
  // the few remaining units are found by subtracting once more.
  const int64_t top2 = b.digits[b.count - 1] * kDecimalBase + b.digits[b.count - 2] + 1;
  for (int offset = a.count - b.count; offset >= 0; --offset) {
    int digit = 0;
    while (AtLeastShifted(rem, b, offset)) {
      const int top = offset + b.count - 1;
      int64_t r3 = 0;
      // Reads three remainder digits, one place above the divisor's top two, because the remainder
      // may be a digit longer.
      for (int k = top + 1; k >= top - 1; --k) {
        r3 = r3 * kDecimalBase + (k < rem.count && k >= 0 ? rem.digits[k] : 0);
      }
      int64_t estimate = r3 / top2;
      // The loop condition proves that one more subtraction fits, so an estimate of 0 is raised to
      // 1. For 597 / 199, top2 is 200: the first estimate is 2, leaving 199, and the second is 0
      // raised to 1, giving 3. The upper bound keeps the digit within 99.
      estimate = std::clamp<int64_t>(estimate, 1, kDecimalBase - 1 - digit);
      SubtractMultiple(rem, b, static_cast<int>(estimate), offset);
      digit += static_cast<int>(estimate);
    }
    q.digits[offset] = static_cast<uint8_t>(digit);
  }
  q.count = a.count - b.count + 1;
  q.Trim();
  return q;
}

}  // namespace zm
